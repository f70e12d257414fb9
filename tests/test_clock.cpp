// The clock behind the platform seam: the system clock's state as the kernel reports it
// (through a scripted fake of the one call) and the absolute-time sleep.
#include <gtest/gtest.h>

#include <sys/timex.h>

#include "platform/platform.h"
#include "tests/support/fake_adjtimex.h"

using platform::ClockHealth;
using testsupport::KernelClock;

namespace {

double seconds(platform::UtcTime t)
{
    return double(t.sec) + double(t.nsec) / 1e9;
}

TEST(ClockHealthTest, WhatTheKernelsAnswerMeans)
{
    struct Case {
        const char* what;
        KernelClock kernel;
        ClockHealth::State state;
    };
    const Case cases[] = {
        {"disciplined by a time service", {TIME_OK, STA_PLL, 2000, 52000}, ClockHealth::Synchronised},
        {"a leap second announced", {TIME_INS, STA_PLL | STA_INS, 400, 9000}, ClockHealth::Synchronised},
        {"leap second in progress", {TIME_OOP, STA_PLL | STA_INS, 400, 9000}, ClockHealth::Synchronised},
        {"just after a leap second", {TIME_WAIT, STA_PLL, 400, 9000}, ClockHealth::Synchronised},
        {"never synchronised (this machine)", {TIME_ERROR, STA_UNSYNC, 16000000, 16000000},
         ClockHealth::NotSynchronised},
        {"unsynchronised flag alone", {TIME_OK, STA_UNSYNC, 100, 100}, ClockHealth::NotSynchronised},
        {"clock hardware fault", {TIME_ERROR, STA_PLL | STA_CLOCKERR, 100, 100}, ClockHealth::NotSynchronised},
        {"lost PPS signal", {TIME_ERROR, STA_PPSFREQ | STA_PPSTIME, 100, 100}, ClockHealth::NotSynchronised},
        {"the call fails", {-1, 0, 0, 0}, ClockHealth::Unknown},
    };
    for (const Case& c : cases) {
        testsupport::script_kernel_clock(c.kernel);
        ClockHealth h = platform::clock_health();
        EXPECT_EQ(h.state, c.state) << c.what;
        if (c.state == ClockHealth::Synchronised) {
            EXPECT_EQ(h.estimated_error_us, c.kernel.esterror_us) << c.what;
            EXPECT_EQ(h.maximum_error_us, c.kernel.maxerror_us) << c.what;
        }
        EXPECT_EQ(testsupport::kernel_clock_reads(), 1) << c.what;
        EXPECT_EQ(testsupport::kernel_clock_changes(), 0) << c.what << ": the clock is only read";
    }
}

TEST(SleepUntilTest, WakesAtTheMomentNotBefore)
{
    platform::UtcTime start = platform::utc_time();
    for (int ahead_ms : {120, 380}) {
        double target = seconds(platform::utc_time()) + ahead_ms / 1000.0;
        platform::UtcTime t{int64_t(target), int32_t((target - double(int64_t(target))) * 1e9)};
        platform::sleep_until(t);
        EXPECT_GE(seconds(platform::utc_time()), seconds(t)) << ahead_ms;
    }
    // A moment already past: no wait at all.
    double before = seconds(platform::utc_time());
    platform::sleep_until(start);
    platform::sleep_until(platform::UtcTime{0, 0});
    EXPECT_LT(seconds(platform::utc_time()) - before, 0.1);
}

} // namespace
