// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/on_the_second.h"

#include <algorithm>
#include <atomic>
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
    OnTheSecond outcome{OnTheSecond::Late, 0, platform::UtcTime{0, 0}};
};

// One waiter: sleeps until just before the boundary and watches the clock for the rest. The
// first to read a new second claims it, and sends it unless it is already too late for it.
void wait_and_send(Race& race)
{
    const int32_t wake_nsec = 1000000000 - platform::prompt_lead_ns();
    while (!race.claimed.load()) {
        const platform::UtcTime now = race.clock();
        if (now.sec != race.current) {
            if (race.claimed.exchange(true))
                return;
            const time_t second = static_cast<time_t>(now.sec);
            if (now.nsec > ON_THE_SECOND_NS) {
                race.outcome = OnTheSecond{OnTheSecond::Late, second, now};
                return;
            }
            const bool sent = race.send(second);
            race.outcome = OnTheSecond{sent ? OnTheSecond::Sent : OnTheSecond::Failed, second, race.clock()};
            return;
        }
        if (now.nsec < wake_nsec)
            platform::sleep_until(platform::UtcTime{now.sec, wake_nsec});
    }
}

} // namespace

OnTheSecond send_on_the_second(time_t current, const Second_Sender& send, Utc_Clock clock, bool in_this_thread)
{
    const int waiters = in_this_thread ? 0 : std::min(2, platform::processor_count());
    OnTheSecond outcome{OnTheSecond::Late, current, platform::UtcTime{0, 0}};
    for (int tries = 0; tries < ON_THE_SECOND_TRIES; ++tries) {
        Race race{current, send, clock};
        std::vector<std::thread> threads;
        for (int i = 0; i < waiters; ++i) {
            try {
                threads.emplace_back([&race, i] {
                    platform::make_thread_prompt(i);
                    wait_and_send(race);
                });
            } catch (const std::system_error&) {
                break; // no thread to be had: fewer waiters, or this one alone
            }
        }
        if (threads.empty())
            wait_and_send(race);
        for (std::thread& t : threads)
            t.join();
        outcome = race.outcome;
        if (outcome.result != OnTheSecond::Late)
            return outcome;
        current = outcome.second; // woke too late in this one: the next, then
    }
    return outcome;
}
