// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// General-purpose helpers: power-of-two rounding, version numbers, a bounded
// string copy, socket options, rolling hashes and hex/binary renderings. They are a
// kit kept for reuse: nothing in zorvsetime calls them.
//
// They live in namespace zorv because newer C libraries (glibc 2.38 on) declare
// their own ::strlcpy, with size_t arguments, which would make ours ambiguous.
#pragma once

#include <cstdint>
#include <vector>

namespace zorv {

// Smallest power of two not below n; 0 for 0 and for every n above 2^31.
uint32_t ceil2(uint32_t n);
// Largest power of two not above n; 0 for 0.
uint32_t floor2(uint32_t n);

// A number that orders version texts: the leading decimal number scaled by
// 10^7, plus the character codes of whatever follows it.
uint32_t ver2int(const char* version);

// Copies at most size - 1 bytes of src and always ends dst with a NUL when size
// is above 0. Returns strlen(src): a result of size or more means the copy was cut.
unsigned strlcpy(char* dst, const char* src, unsigned size);

// Socket helpers. Each returns the result of the underlying call (0 on success,
// -1 on failure with errno set).
int set_nonblock(int fd, uint8_t flag);
int set_nodelay(int fd, uint8_t flag);
// dir non-zero: the send buffer (SO_SNDBUF); 0: the receive buffer (SO_RCVBUF).
int get_bufsize(int fd, int dir, int* len);
int set_bufsize(int fd, int dir, int len);

// Empty on purpose. They keep the kit's interface, but the kit leaves a descriptor's
// close-on-exec flag to the code that opens it, and keeps no signal state to save or give
// back: set_cloexec changes nothing and returns 0, and the other two return at once.
int set_cloexec(int fd, uint8_t flag);
void save_signals();
void restore_signals();

// Rolling hashes: code = rotl(code, 4) ^ byte for every byte.
uint32_t simple_hash_data(const unsigned char* buf, unsigned len, uint32_t code);
uint32_t simple_hash_str(const unsigned char* str, uint32_t code);

// Buffers behind str2hex and uint2bin: null until first needed, then grown,
// never shrunk. A returned text is valid until the next call of the same
// function; neither function may run on two threads at once.
extern std::vector<char>* hexbuf;
extern std::vector<char>* binbuf;

// Bytes as upper-case hex pairs separated by single spaces ("00 AB 10").
// A count of 0 gives "" (the char overload takes strlen(str) instead).
const char* str2hex(const unsigned char* str, unsigned len);
const char* str2hex(const char* str, unsigned len);

// The lowest `width` bits of val as '0'/'1' characters, most significant first;
// a width of 0 means 32, and positions above bit 31 read '0'.
const char* uint2bin(uint32_t val, unsigned width);

// Suspends the calling thread for msec milliseconds (not at all when <= 0).
void MilliSleep(int msec);

} // namespace zorv
