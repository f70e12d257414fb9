// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/fake_clock.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <type_traits>

#include <dlfcn.h>
#include <sys/timerfd.h>

namespace {

// With 64-bit time on a 32-bit system the C library's headers rename these calls; this file
// is built the same way, so the definitions below take the names the program calls. Debian
// 13's glibc (2.41) says so by __USE_TIME64_REDIRECTS and defines __USE_TIME_BITS64 wherever
// time is 64-bit, 64-bit systems included; Debian 12's (2.36) defined it for the renaming only.
#if defined(__USE_TIME64_REDIRECTS) || (defined(__USE_TIME_BITS64) && __TIMESIZE == 32)
const char* const real_clock_gettime_name = "__clock_gettime64";
const char* const real_timerfd_settime_name = "__timerfd_settime64";
#else
const char* const real_clock_gettime_name = "clock_gettime";
const char* const real_timerfd_settime_name = "timerfd_settime";
#endif

using ClockGettime = int (*)(clockid_t, timespec*);
using TimerfdSettime = int (*)(int, int, const itimerspec*, itimerspec*);
using TimerfdCreate = int (*)(clockid_t, int);

template <typename F>
F real(const char* name)
{
    static_assert(std::is_pointer_v<F>);
    void* found = dlsym(RTLD_NEXT, name);
    if (!found) {
        // A wrong name would be a call through a null pointer, far from its cause.
        std::fprintf(stderr, "fake_clock: the C library has no %s: %s\n", name, dlerror());
        std::abort();
    }
    return reinterpret_cast<F>(found);
}

constexpr int64_t NS = 1000000000;
std::atomic<int64_t> offset_ns{0};

// Which descriptors are timers on the UTC clock: only their absolute times are moved.
constexpr int MAX_FD = 4096;
std::atomic<bool> utc_timer[MAX_FD];

int64_t machine_utc_ns()
{
    timespec ts{};
    static const ClockGettime get = real<ClockGettime>(real_clock_gettime_name);
    get(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * NS + ts.tv_nsec;
}

} // namespace

namespace testsupport {

void move_utc_clock(int64_t sec, int32_t nsec)
{
    offset_ns = sec * NS + nsec - machine_utc_ns();
}

void restore_utc_clock()
{
    offset_ns = 0;
}

} // namespace testsupport

extern "C" int clock_gettime(clockid_t clock, timespec* ts) noexcept
{
    static const ClockGettime get = real<ClockGettime>(real_clock_gettime_name);
    if (clock != CLOCK_REALTIME || offset_ns == 0)
        return get(clock, ts);
    int64_t now = machine_utc_ns() + offset_ns;
    int64_t sec = now / NS;
    // As the C library does when the moment does not fit its time_t.
    if (time_t(sec) != sec) {
        errno = EOVERFLOW;
        return -1;
    }
    ts->tv_sec = time_t(sec);
    ts->tv_nsec = long(now % NS);
    return 0;
}

extern "C" int timerfd_create(clockid_t clock, int flags) noexcept
{
    static const TimerfdCreate create = real<TimerfdCreate>("timerfd_create");
    int fd = create(clock, flags);
    if (fd >= 0 && fd < MAX_FD)
        utc_timer[fd] = clock == CLOCK_REALTIME;
    return fd;
}

extern "C" int timerfd_settime(int fd, int flags, const itimerspec* when, itimerspec* old) noexcept
{
    static const TimerfdSettime set = real<TimerfdSettime>(real_timerfd_settime_name);
    if (!(flags & TFD_TIMER_ABSTIME) || fd < 0 || fd >= MAX_FD || !utc_timer[fd] || offset_ns == 0)
        return set(fd, flags, when, old);
    // An absolute time on the moved clock is that much earlier on the machine's.
    itimerspec moved = *when;
    int64_t at = int64_t(when->it_value.tv_sec) * NS + when->it_value.tv_nsec - offset_ns;
    if (at <= 0)
        at = 1; // zero would disarm the timer: the moment has passed, so wake at once
    moved.it_value.tv_sec = time_t(at / NS);
    moved.it_value.tv_nsec = long(at % NS);
    return set(fd, flags, &moved, old);
}
