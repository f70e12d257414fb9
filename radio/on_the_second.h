// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Sending on the start of a UTC second: the radio takes its clock command as the start of
// the second it names.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

#include "platform/platform.h"
#include "platform/realtime.h"

// Where the waits for a second read the UTC clock; tests hand in a scripted one.
using Utc_Clock = platform::UtcTime (*)();

// The latest moment after a second begins at which the command naming it may still be
// sent. The radio takes the command as the start of that second, so its clock runs behind
// by however late the command is; a prompt wake-up sends within a millisecond, and a
// process that was stopped or starved for longer than this sets the next second instead.
constexpr int32_t ON_THE_SECOND_NS = 50 * 1000 * 1000;
// How many seconds a late wake-up may move on before the machine counts as too busy.
constexpr int ON_THE_SECOND_TRIES = 3;

// Sends the command naming `second`; true when all of it went out.
using Second_Sender = std::function<bool(time_t second)>;

struct OnTheSecond {
    enum Result {
        Sent,   // sent as the second began
        Failed, // sent on time, but the sender said it failed
        Late,   // nothing was sent: every try woke too late
    };
    Result result;
    time_t second;          // the second sent, or the last one tried
    platform::UtcTime done; // Sent, Failed: when the sender returned, on the clock
    platform::PriorityHad priority = {}; // how the last try's first waiter waited
};

// Who waits for the second.
enum class Waiters {
    Prompt,      // one thread per processor (two at most), as below
    CallerAlone, // the calling thread alone, as Prompt's first waiter (where no thread can be had)
    CallerAsItIs, // the calling thread, at its own priority and nothing changed (a scripted clock)
};

// Waits for the UTC second after `current` to begin and calls `send` with it at once. A
// wake-up more than ON_THE_SECOND_NS after its boundary sends nothing and waits for the next
// second, at most ON_THE_SECOND_TRIES times. The wait runs in one thread per processor (two
// at most), each made prompt on a processor of its own, sleeping until platform::prompt_lead_ns()
// before the boundary and watching the clock for the rest; the first to see the new second
// sends: a busy processor holds the command back only when it holds back every waiter. The
// first waiter asks for a real-time priority a moment before the boundary (platform/realtime.h)
// and gives it back as soon as `send` returns; granted, it waits alone, the others standing
// down, so that no other thread runs at that priority.
OnTheSecond send_on_the_second(time_t current, const Second_Sender& send, Utc_Clock clock = platform::utc_time,
                               Waiters waiters = Waiters::Prompt);
