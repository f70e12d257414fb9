// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// libFuzzer target over the text helpers: each input is used as bytes, as a
// text, as a copy size and as a value/width pair, and every result is checked
// against what the function promises.
#include "tests/fuzz/check.h"
#include "util/util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int hexval(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text must be the bytes as upper-case pairs separated by single spaces.
void check_hex(const char* hex, const unsigned char* bytes, size_t n)
{
    if (n == 0) {
        CHECK(hex[0] == '\0');
        return;
    }
    CHECK(std::strlen(hex) == 3 * n - 1);
    for (size_t i = 0; i < n; ++i) {
        int hi = hexval(hex[3 * i]), lo = hexval(hex[3 * i + 1]);
        CHECK(hi >= 0 && lo >= 0);
        CHECK(hi * 16 + lo == bytes[i]);
        if (i + 1 < n)
            CHECK(hex[3 * i + 2] == ' ');
    }
}

void check_bin(uint32_t value, unsigned width)
{
    const char* bin = zorv::uint2bin(value, width);
    unsigned w = width ? width : 32;
    CHECK(std::strlen(bin) == w);
    for (unsigned i = 0; i < w; ++i) {
        unsigned bit = i < 32 ? (value >> i) & 1 : 0; // bit i sits at position w - 1 - i
        CHECK(bin[w - 1 - i] == (bit ? '1' : '0'));
    }
}

// The destination is exactly `size` bytes on the heap, so a write past it is
// caught; for size 0 a one-byte buffer shows that nothing is written.
void check_copy(const char* src, unsigned size)
{
    size_t len = std::strlen(src);
    std::vector<char> dst(size ? size : 1, '#');
    CHECK(zorv::strlcpy(dst.data(), src, size) == len);
    if (size == 0) {
        CHECK(dst[0] == '#');
        return;
    }
    size_t n = len < size - 1 ? len : size - 1;
    CHECK(std::memcmp(dst.data(), src, n) == 0);
    CHECK(dst[n] == '\0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Bytes, including NULs.
    check_hex(zorv::str2hex(data, static_cast<unsigned>(size)), data, size);

    // The same as text: the char overload with a count of 0 stops at the first NUL.
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t tlen = std::strlen(text.c_str());
    check_hex(zorv::str2hex(text.c_str(), 0), reinterpret_cast<const unsigned char*>(text.c_str()), tlen);

    // A value and a width from the first bytes; widths run far past 32.
    uint32_t value = 0;
    unsigned width = 0;
    if (size >= 4)
        std::memcpy(&value, data, 4);
    if (size >= 6)
        width = (data[4] | (data[5] << 8)) & 0xFFF;
    check_bin(value, width);

    // Copy sizes from 0 up to beyond the text's length.
    unsigned cut = size ? data[0] : 0;
    check_copy(text.c_str(), cut);
    check_copy(text.c_str(), static_cast<unsigned>(tlen));
    check_copy(text.c_str(), static_cast<unsigned>(tlen + 1));

    // Any text must give a number without tripping the sanitizers.
    (void)zorv::ver2int(text.c_str());
    return 0;
}
