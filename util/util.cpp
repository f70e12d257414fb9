// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "util/util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace zorv {

namespace {

// Small helpers for bit rounding, text, sockets, hashing and sleeping, independent of one another
// except for the two text renderers. str2hex and uint2bin each take storage from lazy_buffer,
// which makes a heap vector on first use and hands back a raw pointer into it. Growing the vector
// can move its storage, so the pointer is fetched afresh on each call and no caller may hold an
// earlier result across one.
const char hexsym[] = "0123456789ABCDEF";

// A rendering buffer made on first use and grown to `need` bytes, never shrunk.
char* lazy_buffer(std::vector<char>*& buf, size_t first_reserve, size_t need)
{
    if (!buf) {
        buf = new std::vector<char>;
        buf->reserve(first_reserve);
    }
    if (buf->size() < need)
        buf->resize(need, 0);
    return buf->data();
}

} // namespace

std::vector<char>* hexbuf = nullptr;
std::vector<char>* binbuf = nullptr;

uint32_t ceil2(uint32_t n)
{
    // Taking 1 off first keeps an exact power in place: 8 becomes 7 and ends as 8, while 9 becomes
    // 8, smears to 15 and ends as 16. For 0 the subtraction wraps to all ones and the last
    // addition wraps back to 0.
    --n;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

uint32_t floor2(uint32_t n)
{
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    // The bits below the highest are all set by now, so taking away the lower half leaves the top
    // bit: 10 smears to 15, and 15 - 7 is 8.
    return n - (n >> 1);
}

uint32_t ver2int(const char* version)
{
    char* rest = nullptr;
    // The 0.5 rounds to nearest: "1.2b" scales to 12000000, and the loop below adds 98 for the b.
    double scaled = std::strtod(version, &rest) * 10000000.0 + 0.5;
    uint32_t v = 0;
    // Converting NaN or a value outside int64 is undefined; such a number counts as 0.
    if (scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)
        v = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(scaled)));
    for (; *rest; ++rest)
        v += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*rest)));
    return v;
}

unsigned strlcpy(char* dst, const char* src, unsigned size)
{
    size_t len = std::strlen(src);
    if (size != 0) {
        // One byte is kept for the NUL, so size 1 copies nothing and leaves an empty string.
        size_t n = len < size - 1 ? len : size - 1;
        std::memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return static_cast<unsigned>(len);
}

int set_cloexec(int, uint8_t)
{
    return 0;
}

int set_nonblock(int fd, uint8_t flag)
{
    errno = 0;
    int mode = flag;
    // On failure errno already holds the socket layer's error.
    if (ioctl(fd, FIONBIO, &mode) == -1)
        return -1;
    return 0;
}

int set_nodelay(int fd, uint8_t flag)
{
    int v = flag;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
}

int get_bufsize(int fd, int dir, int* len)
{
    socklen_t optlen = sizeof *len;
    return getsockopt(fd, SOL_SOCKET, dir ? SO_SNDBUF : SO_RCVBUF, len, &optlen);
}

int set_bufsize(int fd, int dir, int len)
{
    return setsockopt(fd, SOL_SOCKET, dir ? SO_SNDBUF : SO_RCVBUF, &len, sizeof len);
}

void save_signals() {}
void restore_signals() {}

uint32_t simple_hash_data(const unsigned char* buf, unsigned len, uint32_t code)
{
    for (unsigned i = 0; i < len; ++i)
        code = ((code << 4) | (code >> 28)) ^ buf[i];
    return code;
}

uint32_t simple_hash_str(const unsigned char* str, uint32_t code)
{
    for (; *str; ++str)
        code = ((code << 4) | (code >> 28)) ^ *str;
    return code;
}

const char* str2hex(const unsigned char* str, unsigned len)
{
    if (len == 0)
        return "";
    // size_t: 3 * len must not wrap for counts above a third of 2^32.
    char* p = lazy_buffer(hexbuf, 192, 3 * static_cast<size_t>(len));
    for (unsigned i = 0; i < len; ++i) {
        *p++ = hexsym[str[i] >> 4];
        *p++ = hexsym[str[i] & 0x0F];
        *p++ = ' ';
    }
    // The space after the last pair becomes the NUL, so three bytes per input byte suffice.
    p[-1] = '\0';
    return hexbuf->data();
}

const char* str2hex(const char* str, unsigned len)
{
    if (len == 0)
        len = static_cast<unsigned>(std::strlen(str));
    return str2hex(reinterpret_cast<const unsigned char*>(str), len);
}

const char* uint2bin(uint32_t val, unsigned width)
{
    if (width == 0)
        width = 32;
    // size_t: no wrap for the largest width
    char* p = lazy_buffer(binbuf, 32, static_cast<size_t>(width) + 1);
    // Bits come off the low end, so the text fills from the right: 5 in width 4 gives "0101".
    for (unsigned i = 0; i < width; ++i) {
        p[width - 1 - i] = (val & 1) ? '1' : '0';
        val >>= 1;
    }
    p[width] = '\0';
    return binbuf->data();
}

void MilliSleep(int msec)
{
    if (msec <= 0)
        return;
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep refuses a nanosecond part of a whole second
    // or more.
    timespec left{msec / 1000, (msec % 1000) * 1000000L};
    // A signal cuts nanosleep short; sleep on for what is left.
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

} // namespace zorv
