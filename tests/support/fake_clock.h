// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A stand-in for the C library's UTC clock: a test binary that links fake_clock.cpp reads
// CLOCK_REALTIME moved to a moment the test chooses, running on from there at the machine's
// pace, and absolute timers on that clock wake at the moved time. The machine's clock is
// never touched; every other clock reads as it is.
#pragma once

#include <cstdint>

namespace testsupport {

// From now on the UTC clock reads `sec` seconds and `nsec` nanoseconds since 1970-01-01
// 00:00:00 UTC, plus the time that has passed since this call.
void move_utc_clock(int64_t sec, int32_t nsec);
// The machine's own UTC clock again.
void restore_utc_clock();

} // namespace testsupport
