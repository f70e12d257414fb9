// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "util/threads.h"

namespace zorv {

guard_lock::guard_lock(pthread_mutex_t* m, int t) : mutex(m), tag(t)
{
    pthread_mutex_lock(mutex);
}

guard_lock::~guard_lock()
{
    pthread_mutex_unlock(mutex);
}

} // namespace zorv
