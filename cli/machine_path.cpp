// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/machine_path.h"

#include <vector>

namespace {

// The form in which entries are compared, never written back. Quotes come off before backslashes,
// since a closing quote would hide the backslash: "C:\Zorv\" in quotes becomes c:\zorv.
std::wstring bare(const std::wstring& entry)
{
    std::wstring s = entry;
    if (s.size() >= 2 && s.front() == L'"' && s.back() == L'"')
        s = s.substr(1, s.size() - 2);
    while (!s.empty() && s.back() == L'\\')
        s.pop_back();
    // ASCII letters only: Windows' own folding of other letters is not needed for the
    // folders an installer picks, and an entry it would not match is merely kept.
    for (wchar_t& c : s)
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    return s;
}

// Empty pieces are kept, so joining the result with semicolons gives back the same path: "a;;b"
// yields three entries, "a;" two and an empty path one.
std::vector<std::wstring> entries(const std::wstring& path)
{
    std::vector<std::wstring> out;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(L';', start);
        out.push_back(path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            return out;
        start = end + 1;
    }
}

} // namespace

// An entry that is bare of everything matches nothing, so the empty pieces between semicolons are
// never taken for the folder.
bool names_folder(const std::wstring& entry, const std::wstring& folder)
{
    const std::wstring e = bare(entry);
    return !e.empty() && e == bare(folder);
}

std::wstring path_with(const std::wstring& path, const std::wstring& folder)
{
    for (const std::wstring& e : entries(path))
        if (names_folder(e, folder))
            return path;
    if (path.empty())
        return folder;
    // A path ending in a semicolon keeps that ending: "a;" becomes "a;folder;", with no empty
    // entry in between.
    if (path.back() == L';')
        return path + folder + L";";
    return path + L";" + folder;
}

// Drops every entry that names the folder, duplicates included; the others keep their spelling and
// order, so "a;b;" without b is "a;".
std::wstring path_without(const std::wstring& path, const std::wstring& folder)
{
    const std::vector<std::wstring> all = entries(path);
    std::vector<std::wstring> kept;
    for (const std::wstring& e : all)
        if (!names_folder(e, folder))
            kept.push_back(e);
    if (kept.size() == all.size())
        return path;
    std::wstring out;
    for (size_t i = 0; i < kept.size(); ++i)
        out += (i ? L";" : L"") + kept[i];
    return out;
}
