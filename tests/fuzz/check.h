// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A failed check in a fuzz target aborts, so that libFuzzer keeps the input that did it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define CHECK(cond)                                                                      \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)
