// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A scripted stand-in for the kernel's clock-state call (adjtimex): a test binary that links
// fake_adjtimex.cpp gets it in place of the C library's, so the clock's state is whatever
// the test says, whatever the machine's clock is doing.
#pragma once

#include <sys/timex.h>

namespace testsupport {

// What the kernel answers: the call's result (a TIME_* state, or -1), the status bits and
// the error figures in microseconds.
struct KernelClock {
    int result;
    int status;
    long esterror_us;
    long maxerror_us;
};

// The states the tests use most: kept by NTP to 2 ms; never synchronised; a kernel that
// keeps no such state.
inline const KernelClock SYNCHRONISED{TIME_OK, STA_PLL, 2000, 40000};
inline const KernelClock UNSYNCHRONISED{TIME_ERROR, STA_UNSYNC, 16000000, 16000000};
inline const KernelClock UNKNOWN{-1, 0, 0, 0};

// Every later call answers this. Until the first script the call fails, as where the
// kernel keeps no such state.
void script_kernel_clock(const KernelClock& answer);
// Calls made since the last script, and how many of them asked to change the clock.
int kernel_clock_reads();
int kernel_clock_changes();

} // namespace testsupport
