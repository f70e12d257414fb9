// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "util/threads.h"
#include "util/util.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace zorv;

TEST(Util, PowerOfTwoRounding)
{
    // Zero stays zero both ways, and an exact power of two maps to itself. Rounding up from
    // anything above 0x80000000 gives 0, because the next power, 2^32, does not fit in 32 bits.
    struct Case {
        uint32_t n, ceil, floor;
    } cases[] = {
        {0, 0, 0},
        {1, 1, 1},
        {2, 2, 2},
        {3, 4, 2},
        {5, 8, 4},
        {1000, 1024, 512},
        {1024, 1024, 1024},
        {0x7FFFFFFFu, 0x80000000u, 0x40000000u},
        {0x80000000u, 0x80000000u, 0x80000000u},
        {0x80000001u, 0, 0x80000000u},
        {0xFFFFFFFFu, 0, 0x80000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ceil2(c.n), c.ceil) << c.n;
        EXPECT_EQ(floor2(c.n), c.floor) << c.n;
    }
}

TEST(Util, VersionNumbers)
{
    // The leading number is scaled by 10000000 and each remaining character adds its code.
    // "1.3.4b" reads 1.3 as 13000000, then '.' (46), '4' (52) and 'b' (98) add 196, giving
    // 13000196.
    struct Case {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"1.2", 12000000},
        {"0.01.20", 100144}, // 100000 + '.' + '2' + '0'
        {"1.3.4b", 13000196},
        {"abc", 294},        // no number: the characters alone
        {"", 0},
        {"2", 20000000},
        {"1.2\xff", 12000000 - 1}, // bytes from 0x80 count negative
        {"-1", static_cast<uint32_t>(-9999999)}, // -10000000 + 0.5 truncated toward zero
        // Numbers too big for the scaled form count as 0; the rest still adds.
        {"1e300", 0},
        {"1e300x", 'x'},
        {"nan", 0},
        {"inf", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ver2int(c.text), c.expected) << '"' << c.text << '"';
    // Later versions give larger numbers.
    EXPECT_LT(ver2int("0.01.20"), ver2int("0.02"));
    // A one-letter difference is worth exactly one: 13000195 against 13000196.
    EXPECT_LT(ver2int("1.3.4a"), ver2int("1.3.4b"));
}

TEST(Util, BoundedCopy)
{
    // The size counts the terminating NUL, so 5 keeps only "hell" and 6 is the smallest size that
    // holds all of "hello".
    struct Case {
        const char* src;
        unsigned size;
        const char* expected; // nullptr: nothing written
    } cases[] = {
        {"hello", 0, nullptr},
        {"hello", 1, ""},
        {"hello", 3, "he"},
        {"hello", 5, "hell"},
        {"hello", 6, "hello"},
        {"hello", 16, "hello"},
        {"", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.src) + " into " + std::to_string(c.size));
        char buf[20];
        // The filler makes stray writes visible: a byte the copy should not reach must still be
        // '#' afterwards.
        std::memset(buf, '#', sizeof buf);
        // The result is the full source length even when the copy is cut short, so a caller can
        // detect truncation by a result not below the size.
        EXPECT_EQ(zorv::strlcpy(buf, c.src, c.size), std::strlen(c.src));
        if (!c.expected) {
            // With size 0 there is no room even for a NUL. The buffer then holds no terminated
            // string, so the string comparison below must be skipped.
            EXPECT_EQ(buf[0], '#');
            continue;
        }
        EXPECT_STREQ(buf, c.expected);
        // Nothing past the terminating NUL is touched.
        for (size_t i = std::strlen(c.expected) + 1; i < sizeof buf; ++i)
            ASSERT_EQ(buf[i], '#') << i;
    }
}

TEST(Util, RollingHashes)
{
    // Each step rotates the code left by four bits and XORs in the next byte. From 0, "abc" goes
    // 0x61, then 0x610 ^ 0x62 = 0x672, then 0x6720 ^ 0x63 = 0x6743.
    const unsigned char abc[] = "abc";
    const unsigned char with_nul[] = {'a', 0, 'b'};
    struct Case {
        const unsigned char* data;
        unsigned len;
        uint32_t code, expected;
    } cases[] = {
        {abc, 3, 0, 0x6743},
        {abc, 0, 0x12345678, 0x12345678}, // empty: the starting code
        {with_nul, 3, 0, 0x6162},         // NUL bytes count in the data form
        {abc, 1, 0xF0000000u, 0x0000000Fu ^ 'a'}, // the rotation wraps the top nibble round
    };
    for (const Case& c : cases)
        EXPECT_EQ(simple_hash_data(c.data, c.len, c.code), c.expected);
    EXPECT_EQ(simple_hash_str(abc, 0), 0x6743u);
    EXPECT_EQ(simple_hash_str(with_nul, 7), (7u << 4) ^ 'a'); // stops at the NUL
    EXPECT_EQ(simple_hash_str(reinterpret_cast<const unsigned char*>(""), 0xABCDu), 0xABCDu);
}

TEST(Util, HexText)
{
    const unsigned char bytes[] = {0x00, 0xAB, 0x10, 0xFF, 0x7F};
    struct Case {
        unsigned len;
        const char* expected;
    } cases[] = {
        {1, "00"},
        {3, "00 AB 10"},
        {5, "00 AB 10 FF 7F"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(str2hex(bytes, c.len), c.expected);
    EXPECT_STREQ(str2hex("AZ", 0), "41 5A");      // count 0: the text's length
    // The explicit count carries the conversion past the embedded NUL, where a length taken from
    // the text would stop after "AZ".
    EXPECT_STREQ(str2hex("AZ\0Q", 4), "41 5A 00 51"); // a count is used as given
}

TEST(Util, HexTextCountZeroLeavesTheBufferAlone)
{
    // A first conversion makes sure the buffer exists and has contents, so the zero-count calls
    // below have something they could disturb.
    str2hex("xy", 2);
    ASSERT_NE(hexbuf, nullptr);
    std::vector<char> before = *hexbuf;
    const char* data_before = hexbuf->data();
    const unsigned char b = 0x41;
    EXPECT_STREQ(str2hex(&b, 0), "");
    EXPECT_STREQ(str2hex("", 0), "");
    EXPECT_NE(str2hex(&b, 0), hexbuf->data()); // a constant, not the buffer
    EXPECT_EQ(*hexbuf, before);
    // An unchanged data pointer also rules out a reallocation, which comparing the contents alone
    // would miss.
    EXPECT_EQ(hexbuf->data(), data_before);
}

TEST(Util, HexTextGrowsAndOverwrites)
{
    EXPECT_STREQ(str2hex("\x01\x02", 2), "01 02");
    ASSERT_NE(hexbuf, nullptr);
    // Two bytes need only six characters, so this checks the minimum reserve rather than the space
    // required.
    EXPECT_GE(hexbuf->capacity(), 192u);
    unsigned char many[100];
    for (int i = 0; i < 100; ++i)
        many[i] = static_cast<unsigned char>(i * 7);
    const char* text = str2hex(many, 100);
    // Each byte takes three characters, two digits and a separator. The last separator's place
    // holds the NUL, so 100 bytes fill 300 characters but the text is 299 long.
    EXPECT_EQ(hexbuf->size(), 300u);
    ASSERT_EQ(std::strlen(text), 299u);
    for (int i = 0; i < 100; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", many[i]);
        ASSERT_EQ(std::string(text + 3 * i, 2), pair) << i;
        if (i < 99) {
            ASSERT_EQ(text[3 * i + 2], ' ') << i;
        }
    }
    // A shorter call reuses the start of the buffer and never shrinks it.
    EXPECT_STREQ(str2hex("\xfe", 1), "FE");
    EXPECT_EQ(hexbuf->size(), 300u);
}

TEST(Util, BinaryText)
{
    // Width 0 means the full 32 digits. A narrower width keeps the low bits: 0xF5 ends in 101,
    // which is all that width 3 shows.
    struct Case {
        uint32_t value;
        unsigned width;
        std::string expected;
    } cases[] = {
        {5, 4, "0101"},
        {5, 0, std::string(29, '0') + "101"},
        {0xFFFFFFFFu, 0, std::string(32, '1')},
        {0xF5, 3, "101"},                    // bits above the width are dropped
        {1, 1, "1"},
        {0x80000001u, 40, std::string(8, '0') + "1" + std::string(30, '0') + "1"}, // padded on the left
        {0, 2, "00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint2bin(c.value, c.width), c.expected) << c.value << " width " << c.width;
    // A long rendering followed by a short one: the buffer keeps its size.
    uint2bin(3, 100);
    ASSERT_NE(binbuf, nullptr);
    // One hundred digits plus the terminating NUL.
    EXPECT_EQ(binbuf->size(), 101u);
    EXPECT_STREQ(uint2bin(2, 2), "10");
    EXPECT_EQ(binbuf->size(), 101u);
}

TEST(Util, NonBlockingModeOnASocketPair)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    EXPECT_EQ(set_nonblock(sv[0], 1), 0);
    EXPECT_NE(fcntl(sv[0], F_GETFL) & O_NONBLOCK, 0);
    char c;
    errno = 0;
    // Nothing has been written to the other end yet, so a blocking socket would hang here instead
    // of returning.
    EXPECT_EQ(read(sv[0], &c, 1), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);

    ASSERT_EQ(write(sv[1], "z", 1), 1);
    EXPECT_EQ(read(sv[0], &c, 1), 1);
    EXPECT_EQ(c, 'z');

    EXPECT_EQ(set_nonblock(sv[0], 0), 0);
    EXPECT_EQ(fcntl(sv[0], F_GETFL) & O_NONBLOCK, 0);
    close(sv[0]);
    close(sv[1]);

    // A failure is -1 with the socket layer's error left in errno.
    errno = 0;
    // The descriptor was closed just above, so its number no longer names an open file and the
    // call has to fail with EBADF.
    EXPECT_EQ(set_nonblock(sv[0], 1), -1);
    EXPECT_EQ(errno, EBADF);
}

// One number from /proc/sys, or -1.
long kernel_setting(const char* path)
{
    long value = -1;
    // If the file cannot be opened, the extraction leaves the -1 in place. Text that is not a
    // number stores 0, so callers should accept only positive results.
    std::ifstream(path) >> value;
    return value;
}

TEST(Util, SocketOptionsOnLoopbackTcp)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Zeroing the address leaves the port at 0, which lets the kernel pick a free one. getsockname
    // then fills in the real port for the connect.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t alen = sizeof addr;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &alen), 0);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The listen backlog completes the connection before accept is called, so one thread can play
    // both ends.
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    // Any nonzero flag turns the option on. The order on, off, on means every call has to change
    // the state left by the one before.
    for (uint8_t flag : {1, 0, 7}) {
        EXPECT_EQ(set_nodelay(fd, flag), 0);
        int v = -1;
        socklen_t len = sizeof v;
        ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, &len), 0);
        EXPECT_EQ(v != 0, flag != 0) << int(flag);
    }

    // Direction 1 is the send buffer, 0 the receive buffer. The kernel caps a request at
    // this machine's net.core.wmem_max / rmem_max: both sizes stay under the caps.
    long cap = std::min(kernel_setting("/proc/sys/net/core/wmem_max"),
                        kernel_setting("/proc/sys/net/core/rmem_max"));
    ASSERT_GT(cap, 0) << "net.core.wmem_max and rmem_max unreadable";
    // The factor of eight leaves room for Linux doubling a requested size. With a cap of 212992,
    // big is 65536 and small 8192; the send buffer then reads back as 16384, still below big, so
    // swapped directions would show up.
    const int big = int(std::min(cap, 65536L)), small = big / 8;
    EXPECT_EQ(set_bufsize(fd, 1, small), 0);
    EXPECT_EQ(set_bufsize(fd, 0, big), 0);
    int snd = -1, rcv = -1;
    EXPECT_EQ(get_bufsize(fd, 1, &snd), 0);
    EXPECT_EQ(get_bufsize(fd, 0, &rcv), 0);
    EXPECT_GE(snd, small);
    EXPECT_LT(snd, big);
    EXPECT_GE(rcv, big);
    int raw = -1;
    socklen_t len = sizeof raw;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &raw, &len), 0);
    // The helper must report the kernel's own figure, not the size that was requested.
    EXPECT_EQ(snd, raw);

    // Not a socket: the call's failure comes back.
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    int untouched = 1234;
    errno = 0;
    // A pipe end is a valid open descriptor but not a socket, so the error is ENOTSOCK rather than
    // EBADF.
    EXPECT_EQ(get_bufsize(pipefd[0], 0, &untouched), -1);
    EXPECT_EQ(errno, ENOTSOCK);
    EXPECT_EQ(set_bufsize(pipefd[0], 1, 4096), -1);
    EXPECT_EQ(set_nodelay(pipefd[0], 1), -1);
    close(pipefd[0]);
    close(pipefd[1]);
    close(peer);
    close(fd);
    close(listener);
}

TEST(Util, MilliSleepWaitsAtLeastThatLong)
{
    auto t0 = std::chrono::steady_clock::now();
    MilliSleep(30);
    // Only the lower bound is checked, since the scheduler may wake the thread later. The steady
    // clock is immune to changes of the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));
    // Nothing to wait for: back at once, without a failed call behind it.
    for (int ms : {0, -5}) {
        errno = 0;
        MilliSleep(ms);
        EXPECT_EQ(errno, 0) << ms;
    }
}

TEST(GuardLock, HoldsTheMutexForItsLifetime)
{
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    // Probes the mutex from a separate thread and gives back the trylock result. A successful
    // probe unlocks at once, so the mutex is left as it was found.
    auto try_from_other_thread = [&] {
        int r = -1;
        std::thread t([&] {
            r = pthread_mutex_trylock(&m);
            if (r == 0)
                pthread_mutex_unlock(&m);
        });
        t.join();
        return r;
    };
    {
        guard_lock g(&m, 42);
        EXPECT_EQ(try_from_other_thread(), EBUSY);
    }
    EXPECT_EQ(try_from_other_thread(), 0);
}

TEST(GuardLock, BlocksASecondThreadUntilReleased)
{
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    std::atomic<bool> started{false}, inside{false};
    // Declared outside the block so that it can be joined after the guard is gone. Joining while
    // the guard still holds the mutex would deadlock, because the thread is waiting for that same
    // mutex.
    std::thread t;
    {
        guard_lock g(&m, 1);
        t = std::thread([&] {
            // Set before the lock is attempted, so the main thread can tell that the thread is
            // running even though it cannot get past the guard.
            started = true;
            guard_lock g2(&m, 2);
            inside = true;
        });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!started && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_TRUE(started);
        EXPECT_FALSE(inside); // whatever the timing, it cannot be inside yet
    }
    t.join();
    EXPECT_TRUE(inside);
}

TEST(GuardLock, SerialisesUpdatesFromManyThreads)
{
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    long counter = 0;
    const int threads = 4, rounds = 50000;
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&, i] {
            for (int n = 0; n < rounds; ++n) {
                guard_lock g(&m, i);
                // A read, a pause and a write: unguarded, updates would be lost.
                long v = counter;
                // Yields at n = 0, 1024, 2048 and so on, with the mutex held between the read and
                // the write, to invite the other threads in at the worst moment.
                if ((n & 1023) == 0)
                    std::this_thread::yield();
                counter = v + 1;
            }
        });
    for (auto& t : pool)
        t.join();
    // The counter is a plain long, so it is read only after every thread has been joined. Four
    // threads of 50000 rounds must give exactly 200000.
    EXPECT_EQ(counter, long(threads) * rounds);
}

} // namespace
