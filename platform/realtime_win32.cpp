// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/realtime.h"

#include <windows.h>

namespace platform {

struct RealtimePriority::State {
    HANDLE thread = GetCurrentThread();
    int before = THREAD_PRIORITY_NORMAL;
    bool held = false;
};

RealtimePriority::RealtimePriority() : state(new State)
{
    // Within the normal priority class a thread cannot hold a processor from the system's own
    // threads, and Windows has no bound on it like Linux's: none to set.
}

RealtimePriority::~RealtimePriority()
{
    give_back();
}

int64_t RealtimePriority::lead_ns() const
{
    // Before the last sleep (prompt_lead_ns, 2 ms), so that its wake-up comes at the priority;
    // a waitable timer may wake a millisecond or so late.
    return 5000000;
}

PriorityHad RealtimePriority::take(int64_t)
{
    if (state->held)
        return PriorityHad{PriorityWay::Normal, NotRaised::AskedTwice};
    state->before = GetThreadPriority(state->thread);
    if (state->before == THREAD_PRIORITY_ERROR_RETURN)
        state->before = THREAD_PRIORITY_NORMAL;
    if (!SetThreadPriority(state->thread, THREAD_PRIORITY_TIME_CRITICAL))
        return PriorityHad{PriorityWay::Normal, NotRaised::WindowsRefused, int(GetLastError())};
    state->held = true;
    return PriorityHad{PriorityWay::TimeCritical};
}

void RealtimePriority::give_back()
{
    if (state->held)
        SetThreadPriority(state->thread, state->before);
    state->held = false;
}

} // namespace platform
