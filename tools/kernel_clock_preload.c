// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

/* Preloaded (LD_PRELOAD) into the real program by the end-to-end tests: the kernel's clock
 * state is whatever ZORV_KERNEL_CLOCK says, "synchronised", "unsynchronised" or "unknown",
 * whatever this machine's clock is doing. A call that would change the clock, or any other
 * value, goes to the C library. The program itself knows nothing of it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timex.h>

int adjtimex(struct timex* tx)
{
    const char* state = getenv("ZORV_KERNEL_CLOCK");
    if (tx->modes == 0 && state) {
        if (strcmp(state, "synchronised") == 0) {
            tx->status = STA_PLL;
            tx->esterror = 2000;
            tx->maxerror = 30000;
            return TIME_OK;
        }
        if (strcmp(state, "unsynchronised") == 0) {
            tx->status = STA_UNSYNC;
            tx->esterror = tx->maxerror = 16000000;
            return TIME_ERROR;
        }
        if (strcmp(state, "unknown") == 0) {
            errno = EPERM;
            return -1;
        }
    }
    int (*real)(struct timex*) = (int (*)(struct timex*))dlsym(RTLD_NEXT, "adjtimex");
    return real ? real(tx) : -1;
}
