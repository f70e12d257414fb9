// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/on_the_second.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The waiters of one try, racing to the boundary after `current`.
struct Race {
    time_t current;
    const Second_Sender& send;
    Utc_Clock clock;
    std::atomic<bool> claimed{false};
    std::atomic<bool> realtime{false}; // the first waiter holds a real-time priority
    OnTheSecond outcome{OnTheSecond::Late, 0, platform::UtcTime{0, 0}};
    platform::PriorityHad priority{}; // the first waiter's, read once all have ended
};

// One waiter: sleeps until just before the boundary and watches the clock for the rest. The
// first to read a new second claims it, and sends it unless it is already too late for it.
// The one that `asks` takes a real-time priority for the last moments and gives it back as
// soon as the command is out; once it has one, the others stand down.
void wait_and_send(Race& race, bool asks)
{
    std::optional<platform::RealtimePriority> priority;
    if (asks)
        priority.emplace(); // ready to ask, while far from the boundary
    const int64_t ask_ns = asks ? priority->lead_ns() : 0;
    bool asked = !asks;
    const int32_t wake_nsec = 1000000000 - platform::prompt_lead_ns();
    while (!race.claimed.load()) {
        if (!asks && race.realtime.load())
            return;
        const platform::UtcTime now = race.clock();
        if (now.sec != race.current) {
            if (race.claimed.exchange(true))
                break;
            const time_t second = static_cast<time_t>(now.sec);
            if (now.nsec > ON_THE_SECOND_NS) {
                race.outcome = OnTheSecond{OnTheSecond::Late, second, now};
                break;
            }
            const bool sent = race.send(second);
            race.outcome = OnTheSecond{sent ? OnTheSecond::Sent : OnTheSecond::Failed, second, race.clock()};
            break;
        }
        const int64_t left_ns = 1000000000 - now.nsec;
        if (!asked && left_ns <= ask_ns) {
            asked = true;
            race.priority = priority->take(left_ns - platform::prompt_lead_ns());
            race.realtime = race.priority.way != platform::PriorityWay::Normal;
            continue;
        }
        const int32_t until_nsec = asked ? wake_nsec : static_cast<int32_t>(1000000000 - ask_ns);
        if (now.nsec < until_nsec)
            platform::sleep_until(platform::UtcTime{now.sec, until_nsec});
    }
    if (!asked) // its sleep ended past the boundary, or another waiter's send came first
        race.priority = platform::PriorityHad{platform::PriorityWay::Normal, platform::NotRaised::WokeTooLate};
    if (priority)
        priority->give_back();
}

} // namespace

OnTheSecond send_on_the_second(time_t current, const Second_Sender& send, Utc_Clock clock, Waiters who)
{
    const int waiters = who == Waiters::Prompt ? std::min(2, platform::processor_count()) : 0;
    OnTheSecond outcome{OnTheSecond::Late, current, platform::UtcTime{0, 0}};
    for (int tries = 0; tries < ON_THE_SECOND_TRIES; ++tries) {
        Race race{current, send, clock};
        std::vector<std::thread> threads;
        for (int i = 0; i < waiters; ++i) {
            try {
                threads.emplace_back([&race, i] {
                    platform::make_thread_prompt(i);
                    wait_and_send(race, i == 0);
                });
            } catch (const std::system_error&) {
                break; // no thread to be had: fewer waiters, or this one alone
            }
        }
        if (threads.empty())
            wait_and_send(race, who != Waiters::CallerAsItIs);
        for (std::thread& t : threads)
            t.join();
        outcome = race.outcome;
        outcome.priority = race.priority;
        if (outcome.result != OnTheSecond::Late)
            return outcome;
        current = outcome.second; // woke too late in this one: the next, then
    }
    return outcome;
}
