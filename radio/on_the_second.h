// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The wait for the start of a UTC second, on which the radio's clock command is sent.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/platform.h"

// Where the waits for a second read the UTC clock; tests hand in a scripted one.
using Utc_Clock = platform::UtcTime (*)();

// Blocks until the UTC clock's second is no longer `current` and returns the second it
// reads then: at once when it already differs, else just after the next boundary. Sleeps
// through most of the second and spins only for its last moments.
time_t wait_for_next_second(time_t current, Utc_Clock clock = platform::utc_time);

// The latest moment after a second begins at which the command naming it may still be
// sent. The radio takes the command as the start of that second, so its clock runs behind
// by however late the command is; a prompt wake-up sends within a millisecond, and a
// process that was stopped or starved for longer than this sets the next second instead.
constexpr int32_t ON_THE_SECOND_NS = 50 * 1000 * 1000;
// How many seconds a late wake-up may move on before the machine counts as too busy.
constexpr int ON_THE_SECOND_TRIES = 3;

// Waits for the UTC second after `current` to begin, and for the one after when the
// wake-up came more than ON_THE_SECOND_NS after its boundary, at most ON_THE_SECOND_TRIES
// times: true with the second just begun, false when every try woke too late.
bool wait_for_second_start(time_t current, time_t& second, Utc_Clock clock = platform::utc_time);
