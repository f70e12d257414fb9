// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/language.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#ifdef ZORV_NLS
#include <libintl.h>
#endif

namespace platform {

namespace {

// The checks of one catalogue file: GNU gettext's .mo layout (a magic number, the count of
// texts, the offsets of the tables of originals and translations, each entry a length and an
// offset; the hash table's size and offset), every entry inside the file and ending in NUL.
bool catalogue_whole(const std::string& bytes)
{
    if (bytes.size() < 28 || bytes.size() > (64u << 20))
        return false;
    auto word = [&](size_t at, bool swap) -> uint64_t {
        uint32_t w;
        memcpy(&w, bytes.data() + at, 4);
        if (swap)
            w = (w >> 24) | ((w >> 8) & 0xff00) | ((w << 8) & 0xff0000) | (w << 24);
        return w;
    };
    const uint32_t magic = 0x950412de;
    const bool swap = word(0, false) != magic;
    if (word(0, swap) != magic || (word(4, swap) >> 16) > 1)
        return false;
    const uint64_t count = word(8, swap), originals = word(12, swap), translations = word(16, swap);
    const uint64_t hash_size = word(20, swap), hash_at = word(24, swap), size = bytes.size();
    if (originals + 8 * count > size || translations + 8 * count > size || (hash_size && hash_at + 4 * hash_size > size))
        return false;
    for (uint64_t table : {originals, translations})
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t length = word(size_t(table + 8 * i), swap), at = word(size_t(table + 8 * i + 4), swap);
            if (at + length >= size || bytes[size_t(at + length)] != '\0')
                return false;
        }
    return true;
}

} // namespace

bool catalogues_whole(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(fs::u8path(folder), error), end; !error && it != end; it.increment(error)) {
        const fs::path mo = it->path() / "LC_MESSAGES" / (std::string(TEXT_DOMAIN) + ".mo");
        if (!fs::exists(mo, error))
            continue;
        std::ifstream in(mo, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (!in.good() && !in.eof())
            return false;
        if (!catalogue_whole(bytes))
            return false;
    }
    return true;
}

const char* translated(const char* english)
{
#ifdef ZORV_NLS
    // The domain named, not the process's default: a library or a test may have set another.
    // An empty text is the catalogue's header: it stays empty.
    // A damaged catalogue (one cut short) can give an empty text for a real one: English then.
    if (english && *english) {
        const char* found = dgettext(TEXT_DOMAIN, english);
        return found && *found ? found : english;
    }
#endif
    return english ? english : "";
}

const char* translated(const char* context, const char* english)
{
#ifdef ZORV_NLS
    // As gettext's own pgettext: the context and the text, joined by EOT, are the key; the
    // text itself where the catalogue has no entry.
    if (context && english && *english) {
        const std::string key = std::string(context) + '\004' + english;
        const char* found = dgettext(TEXT_DOMAIN, key.c_str());
        if (found && found != key.c_str() && *found)
            return found;
    }
#else
    (void)context;
#endif
    return english ? english : "";
}

} // namespace platform
