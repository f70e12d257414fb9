// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/fake_adjtimex.h"

#include <cerrno>

#include <sys/timex.h>

namespace {

// Both counts belong to the current script: script_kernel_clock sets the answer and zeroes them
// together.
testsupport::KernelClock scripted{-1, 0, 0, 0};
int reads = 0;
int changes = 0;

} // namespace

namespace testsupport {

void script_kernel_clock(const KernelClock& answer)
{
    scripted = answer;
    reads = 0;
    changes = 0;
}

int kernel_clock_reads()
{
    return reads;
}

int kernel_clock_changes()
{
    return changes;
}

} // namespace testsupport

extern "C" int adjtimex(struct timex* tx) noexcept
{
    ++reads;
    // Modes of 0 only read the clock's state. A request to change it is counted even when the
    // script then fails the call, and is never carried out.
    if (tx->modes != 0)
        ++changes;
    if (scripted.result < 0) {
        errno = EPERM;
        return -1;
    }
    tx->status = scripted.status;
    tx->esterror = scripted.esterror_us;
    tx->maxerror = scripted.maxerror_us;
    return scripted.result;
}
