// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Scoped lock over a POSIX threads mutex: the locked region is the guard's lifetime.
#pragma once

#include <pthread.h>

namespace zorv {

class guard_lock {
public:
    // Blocks until the mutex is obtained. The tag is for the caller's own
    // bookkeeping; locking does not use it.
    guard_lock(pthread_mutex_t* m, int tag);
    ~guard_lock();

    // A copy would unlock the same mutex twice.
    guard_lock(const guard_lock&) = delete;
    guard_lock& operator=(const guard_lock&) = delete;

private:
    pthread_mutex_t* mutex;
    [[maybe_unused]] int tag;
};

} // namespace zorv
