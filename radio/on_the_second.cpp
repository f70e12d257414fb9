// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/on_the_second.h"

#include "platform/platform.h"

time_t wait_for_next_second(time_t current, Utc_Clock clock)
{
    // Wake this far before the boundary: enough for the system's timer slack and wake-up
    // delay, and the spin after it costs about that much CPU.
    const int32_t wake_nsec = 998000000;
    for (;;) {
        platform::UtcTime now = clock();
        if (now.sec != current)
            return static_cast<time_t>(now.sec);
        if (now.nsec < wake_nsec)
            platform::sleep_until(platform::UtcTime{now.sec, wake_nsec});
    }
}

bool wait_for_second_start(time_t current, time_t& second, Utc_Clock clock)
{
    for (int tries = 0; tries < ON_THE_SECOND_TRIES; ++tries) {
        second = wait_for_next_second(current, clock);
        const platform::UtcTime now = clock();
        if (now.sec == second && now.nsec <= ON_THE_SECOND_NS)
            return true;
        current = static_cast<time_t>(now.sec);
    }
    return false;
}
