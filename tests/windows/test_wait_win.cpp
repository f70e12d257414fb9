// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Windows waits under the "Set Time" wait: the sleep on a high-resolution timer, which
// must never end before its moment, however many pieces it takes, and the wait for the next
// second built on it.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "radio/on_the_second.h"

namespace {

double seconds(platform::UtcTime t)
{
    return double(t.sec) + double(t.nsec) / 1e9;
}

platform::UtcTime in(double from_now_s)
{
    double t = seconds(platform::utc_time()) + from_now_s;
    return platform::UtcTime{int64_t(t), int32_t((t - double(int64_t(t))) * 1e9)};
}

TEST(WindowsWait, SleepEndsAtItsMomentNotBefore)
{
    // Below a millisecond, a timer piece, and several pieces.
    for (double ahead : {0.0004, 0.003, 0.040, 0.230}) {
        platform::UtcTime t = in(ahead);
        platform::sleep_until(t);
        EXPECT_GE(seconds(platform::utc_time()), seconds(t)) << ahead;
    }
    // A moment already past, or long past: no wait at all.
    double before = seconds(platform::utc_time());
    platform::sleep_until(in(-0.5));
    platform::sleep_until(platform::UtcTime{0, 0});
    EXPECT_LT(seconds(platform::utc_time()) - before, 0.05);
}

TEST(WindowsWait, TheWaitForTheNextSecondEndsInIt)
{
    for (int press = 0; press < 2; ++press) {
        time_t current = time_t(platform::utc_time().sec);
        time_t got = wait_for_next_second(current);
        EXPECT_EQ(got, current + 1);
        EXPECT_EQ(platform::utc_time().sec, got) << "in the new second, not before it and not a second late";
    }
}

} // namespace
