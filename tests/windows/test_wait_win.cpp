// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Windows waits under the "Set Time" wait: the sleep on a high-resolution timer, which
// must never end before its moment, however many pieces it takes, and the send on the next
// second built on it.
#include <gtest/gtest.h>

#include <windows.h>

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

// One press, and what the sending thread saw.
struct Press {
    time_t current = 0;
    OnTheSecond got{OnTheSecond::Late, 0, platform::UtcTime{0, 0}};
    int sends = 0;
    platform::UtcTime at{0, 0};
    int priority_at_send = 0;
};

Press press(Waiters who)
{
    Press p;
    p.current = time_t(platform::utc_time().sec);
    p.got = send_on_the_second(p.current, [&](time_t) {
        ++p.sends;
        p.at = platform::utc_time();
        p.priority_at_send = GetThreadPriority(GetCurrentThread());
        return true;
    }, platform::utc_time, who);
    return p;
}

// A busy machine may wake the waiter only after the second has begun: it then had no time to
// ask, says so, and may send the second after. Such a press is tried again, a few times.
Press press_that_asks(Waiters who)
{
    Press p;
    for (int tries = 0; tries < 5; ++tries) {
        p = press(who);
        if (p.got.priority.why_not != platform::NotRaised::WokeTooLate && p.got.second == p.current + 1)
            break;
    }
    return p;
}

TEST(WindowsWait, TheNextSecondIsSentOnceInIt)
{
    // The waiter threads, each made prompt (a processor of its own), the first at a
    // time-critical priority for the last moments, normal again once the command is out.
    for (int i = 0; i < 2; ++i) {
        Press p = press_that_asks(Waiters::Prompt);
        EXPECT_EQ(p.got.result, OnTheSecond::Sent);
        EXPECT_EQ(p.got.priority.way, platform::PriorityWay::TimeCritical) << int(p.got.priority.why_not);
        EXPECT_EQ(p.priority_at_send, THREAD_PRIORITY_TIME_CRITICAL);
        EXPECT_EQ(p.got.second, p.current + 1);
        EXPECT_EQ(p.sends, 1);
        EXPECT_EQ(p.at.sec, p.got.second) << "in the new second, not before it and not a second late";
    }
    // Waited in this thread: time-critical at the send, and normal again once it returned.
    Press alone = press_that_asks(Waiters::CallerAlone);
    EXPECT_EQ(alone.got.result, OnTheSecond::Sent);
    EXPECT_EQ(alone.priority_at_send, THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

} // namespace
