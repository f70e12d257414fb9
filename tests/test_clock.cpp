// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The clock behind the platform seam: the system clock's state as the kernel reports it
// (through a scripted fake of the one call), the absolute-time sleep, and the wait for the
// second boundary built on them.
#include <gtest/gtest.h>

#include <sys/timerfd.h>
#include <sys/timex.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <cmath>
#include <vector>

#include "platform/platform.h"
#include "radio/messages.h"
#include "radio/ubitx_comm.h"
#include "tests/support/fake_adjtimex.h"

using platform::ClockHealth;
using testsupport::KernelClock;

namespace {

double seconds(platform::UtcTime t)
{
    return double(t.sec) + double(t.nsec) / 1e9;
}

TEST(ClockHealthTest, WhatTheKernelsAnswerMeansAndHowItIsSaid)
{
    const char* const unsynced = "System clock NOT synchronised: the radio would copy a wrong time";
    struct Case {
        const char* what;
        KernelClock kernel;
        ClockHealth::State state;
        const char* text;
    };
    const Case cases[] = {
        {"disciplined by a time service", {TIME_OK, STA_PLL, 2000, 52000}, ClockHealth::Synchronised,
         "System clock synchronised, estimated error 2 ms"},
        {"a leap second announced", {TIME_INS, STA_PLL | STA_INS, 400, 9000}, ClockHealth::Synchronised,
         "System clock synchronised, estimated error 0.4 ms"},
        {"leap second in progress", {TIME_OOP, STA_PLL | STA_INS, 12600, 90000}, ClockHealth::Synchronised,
         "System clock synchronised, estimated error 13 ms"},
        {"just after a leap second", {TIME_WAIT, STA_PLL, 0, 9000}, ClockHealth::Synchronised,
         "System clock synchronised, estimated error 0.0 ms"},
        {"never synchronised (this machine)", {TIME_ERROR, STA_UNSYNC, 16000000, 16000000},
         ClockHealth::NotSynchronised, unsynced},
        {"unsynchronised flag alone", {TIME_OK, STA_UNSYNC, 100, 100}, ClockHealth::NotSynchronised, unsynced},
        {"clock hardware fault", {TIME_ERROR, STA_PLL | STA_CLOCKERR, 100, 100}, ClockHealth::NotSynchronised,
         unsynced},
        {"lost PPS signal", {TIME_ERROR, STA_PPSFREQ | STA_PPSTIME, 100, 100}, ClockHealth::NotSynchronised,
         unsynced},
        {"the call fails", {-1, 0, 0, 0}, ClockHealth::Unknown, "System clock state unknown"},
    };
    for (const Case& c : cases) {
        testsupport::script_kernel_clock(c.kernel);
        ClockHealth h = platform::clock_health();
        EXPECT_EQ(h.state, c.state) << c.what;
        if (c.state == ClockHealth::Synchronised) {
            EXPECT_EQ(h.estimated_error_us, c.kernel.esterror_us) << c.what;
            EXPECT_EQ(h.maximum_error_us, c.kernel.maxerror_us) << c.what;
        }
        EXPECT_EQ(clock_health_text(h), c.text) << c.what;
        EXPECT_EQ(testsupport::kernel_clock_reads(), 1) << c.what;
        EXPECT_EQ(testsupport::kernel_clock_changes(), 0) << c.what << ": the clock is only read";
    }
}

bool before(platform::UtcTime a, platform::UtcTime b)
{
    return a.sec < b.sec || (a.sec == b.sec && a.nsec < b.nsec);
}

// Whether anyone set the system clock since it was made: the one reason sleep_until may
// return before its moment.
class ClockSetWatch {
public:
    ClockSetWatch() : fd(timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK))
    {
        itimerspec far{};
        far.it_value.tv_sec = time(nullptr) + 86400;
        timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr);
    }
    ~ClockSetWatch() { close(fd); }
    bool clock_was_set() const
    {
        uint64_t expirations;
        return read(fd, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
    }

private:
    int fd;
};

TEST(SleepUntilTest, WakesAtTheMomentNotBefore)
{
    platform::UtcTime start = platform::utc_time();
    for (int ahead_ms : {120, 380}) {
        ClockSetWatch watch;
        platform::UtcTime t = platform::utc_time();
        t.nsec += ahead_ms * 1000000;
        t.sec += t.nsec / 1000000000;
        t.nsec %= 1000000000;
        platform::sleep_until(t);
        const platform::UtcTime woke = platform::utc_time();
        if (before(woke, t) && watch.clock_was_set())
            continue; // the clock was set meanwhile: the waits read it again, so this is allowed
        EXPECT_FALSE(before(woke, t)) << ahead_ms;
    }
    // A moment already past: no wait at all.
    double then = seconds(platform::utc_time());
    platform::sleep_until(start);
    platform::sleep_until(platform::UtcTime{0, 0});
    EXPECT_LT(seconds(platform::utc_time()) - then, 0.1);
}

// The real clock, and the waiters the program uses: each press sends once, a second that
// begins after it, once that second has begun. How soon within it is the benchmark's to
// measure; the rule for a late wake-up is checked exactly on the scripted clock below. A
// starved machine may wake late every time: then nothing is sent.
TEST(OnTheSecondTest, SendsOnceAsTheNextSecondBegins)
{
    for (int press = 0; press < 3; ++press) {
        const time_t current = time_t(platform::utc_time().sec);
        std::vector<std::pair<time_t, platform::UtcTime>> sends;
        OnTheSecond got = send_on_the_second(current, [&](time_t second) {
            sends.push_back({second, platform::utc_time()});
            return true;
        });
        ASSERT_NE(got.result, OnTheSecond::Failed);
        ASSERT_EQ(sends.size(), got.result == OnTheSecond::Sent ? 1u : 0u) << "one waiter sends, the others stand down";
        EXPECT_GT(got.second, current);
        EXPECT_LE(got.second, current + ON_THE_SECOND_TRIES) << "a late wake-up moves on at most that often";
        if (sends.empty())
            continue;
        EXPECT_EQ(sends[0].first, got.second);
        EXPECT_GE(sends[0].second.sec, got.second) << "in the new second, not before it";
    }
}

TEST(OnTheSecondTest, ASecondOtherThanTheCallersIsNoReasonToSendLate)
{
    // The clock was stepped between the caller's reading and the wait, either way: what is
    // sent is a boundary of the clock as it now reads.
    for (int step : {-3600, -1, 1, 3600}) {
        platform::UtcTime start = platform::utc_time();
        platform::UtcTime at{0, 0};
        OnTheSecond got = send_on_the_second(time_t(start.sec) + step, [&](time_t) {
            at = platform::utc_time();
            return true;
        });
        ASSERT_NE(got.result, OnTheSecond::Failed) << step;
        if (got.result == OnTheSecond::Sent) {
            EXPECT_GE(at.sec, got.second) << step << ": not before it";
        }
        EXPECT_GE(got.second, start.sec) << step << ": the boundary just passed at the earliest";
        EXPECT_LE(got.second, start.sec + ON_THE_SECOND_TRIES) << step << ": a boundary of the clock as it reads";
    }
}

// The clock as a process that may be stopped or starved sees it: each reading is the next
// in the script (seconds since 1970, as a decimal: 1001.0002 is 0.2 ms into second 1001).
// The moments are long past, so the real sleeps in between return at once.
std::vector<double> clock_script;
size_t clock_reads = 0;
platform::UtcTime scripted_clock()
{
    double t = clock_reads < clock_script.size() ? clock_script[clock_reads] : 99999.0;
    ++clock_reads;
    int64_t sec = int64_t(t);
    return platform::UtcTime{sec, int32_t(std::lround((t - double(sec)) * 1e9))};
}

TEST(OnTheSecondTest, ALateWakeUpMovesOnToTheNextSecondAtMostThreeTimes)
{
    struct Case {
        const char* what;
        std::vector<double> readings; // after a reading in second 1000
        OnTheSecond::Result result;
        time_t second;
    };
    const Case cases[] = {
        {"on time", {1000.9985, 1001.0001, 1001.0002}, OnTheSecond::Sent, 1001},
        {"50 ms late is still on time", {1001.05, 1001.0502}, OnTheSecond::Sent, 1001},
        {"a moment more is late", {1001.050001, 1001.5, 1002.0001, 1002.0002}, OnTheSecond::Sent, 1002},
        {"stopped 1.5 s in the wait", {1001.8, 1001.999, 1002.0003, 1002.0004}, OnTheSecond::Sent, 1002},
        {"woken two seconds late", {1002.2, 1003.001, 1003.0011}, OnTheSecond::Sent, 1003},
        {"late three times", {1001.8, 1002.6, 1003.9}, OnTheSecond::Late, 1003},
    };
    for (const Case& c : cases) {
        clock_script = c.readings;
        clock_reads = 0;
        time_t sent = 0;
        int sends = 0;
        OnTheSecond got = send_on_the_second(1000, [&](time_t second) {
            sent = second;
            ++sends;
            return true;
        }, scripted_clock, Waiters::CallerAsItIs);
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.second, c.second) << c.what;
        EXPECT_EQ(sends, c.result == OnTheSecond::Sent ? 1 : 0) << c.what;
        if (sends) {
            EXPECT_EQ(sent, c.second) << c.what;
        }
        EXPECT_EQ(clock_reads, c.readings.size()) << c.what << ": the script is read to its end, not past it";
    }
    static_assert(ON_THE_SECOND_NS == 50000000 && ON_THE_SECOND_TRIES == 3, "the rule the cases are written for");

    // A sender that fails is said, and not tried again.
    clock_script = {1001.0001, 1001.0003};
    clock_reads = 0;
    int tries = 0;
    OnTheSecond failed = send_on_the_second(1000, [&](time_t) { return ++tries, false; }, scripted_clock, Waiters::CallerAsItIs);
    EXPECT_EQ(failed.result, OnTheSecond::Failed);
    EXPECT_EQ(tries, 1);
}

} // namespace
