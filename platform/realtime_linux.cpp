// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/realtime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include "platform/sched_attr_linux.h"

namespace platform {

namespace {

// The lowest real-time priority: above every normal thread, below any real-time one the
// system runs (RealtimeKit's own limit is 20).
constexpr uint32_t PRIORITY = 1;
// The program's own right is a system call, but taken 20 ms ahead all the same: a normal
// thread's wake-up comes several ticks late on a machine whose every core is busy (5 ms ahead,
// a third of the window's presses woke too late to ask); the thread sleeps the rest at it.
// RealtimeKit's answer passes through the bus, RealtimeKit and polkit, each at normal
// priority, each waiting for a processor on a busy machine.
constexpr int64_t OWN_RIGHT_LEAD_NS = 20000000;
constexpr int64_t REALTIME_KIT_LEAD_NS = 20000000;
// On a slow machine (an emulated one, or one whose bus daemons wait for a busy processor) the
// answer takes longer: the lead grows with one round trip to RealtimeKit, measured as the wait
// begins, which is a fraction of what the request takes (the bus, polkit).
constexpr int64_t ROUND_TRIPS_PER_REQUEST = 10;
constexpr int64_t REALTIME_KIT_LEAD_MAX_NS = 250000000;
// SCHED_RESET_ON_FORK, for sched_setattr: nothing the thread starts inherits the policy.
constexpr uint64_t RESET_ON_FORK = 0x01;

bool real_time(uint32_t policy)
{
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

// Bounds the CPU time a real-time thread of the process may use without blocking, before
// anything asks for the priority (RealtimeKit refuses a process without the bound). A lower
// bound already set is kept. 0 when set, else the system's error number for why not.
int limit_realtime_cpu()
{
    rlimit now{}, want{rlim_t(REALTIME_CPU_LIMIT_US), rlim_t(REALTIME_CPU_LIMIT_US)};
    if (getrlimit(RLIMIT_RTTIME, &now) == 0) {
        // Set already, as tight (a service's LimitRTTIME=, whose filter may refuse setrlimit).
        if (now.rlim_cur <= want.rlim_cur && now.rlim_max <= want.rlim_max)
            return 0;
        if (now.rlim_max != RLIM_INFINITY && now.rlim_max < want.rlim_max)
            want.rlim_max = now.rlim_max;
        if (now.rlim_cur != RLIM_INFINITY && now.rlim_cur < want.rlim_max)
            want.rlim_cur = now.rlim_cur;
        else
            want.rlim_cur = want.rlim_max;
    }
    if (setrlimit(RLIMIT_RTTIME, &want) != 0)
        return errno;
    return 0;
}

// Whether the system lets this thread set a real-time policy itself, judged without setting
// one: CAP_SYS_NICE, or an RLIMIT_RTPRIO that allows PRIORITY.
bool has_own_right()
{
    rlimit rtprio{};
    if (getrlimit(RLIMIT_RTPRIO, &rtprio) == 0 && (rtprio.rlim_cur == RLIM_INFINITY || rtprio.rlim_cur >= PRIORITY))
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capget, &header, data) == 0 && (data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32)));
}

// The bus's answer when nothing serves RealtimeKit's name and it cannot be started for it:
// not installed, stopped and masked, or failing to start.
bool not_running(const sd_bus_error& error)
{
    const std::string name = error.name ? error.name : "";
    return sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
           sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
           name.rfind("org.freedesktop.DBus.Error.Spawn.", 0) == 0 || name.rfind("org.freedesktop.systemd1.", 0) == 0;
}

} // namespace

struct RealtimePriority::State {
    int unlimited = 0;      // why the CPU bound could not be set: its error number (0 when it is)
    bool own_right = false;
    sd_bus* bus = nullptr;  // the system bus, to ask RealtimeKit
    int bus_error = 0;      // why it could not be had
    int64_t kit_lead_ns = REALTIME_KIT_LEAD_NS;
    SchedAttr before;       // the thread's own, for give_back
    bool held = false;      // the policy may have changed: give_back restores it
};

namespace {

// One round trip to RealtimeKit, as the wait begins: its bound on real-time CPU time, which
// ours must not pass, and how long the bus takes, from which the request's lead.
void probe_realtime_kit(RealtimePriority::State& state)
{
    sd_bus_set_method_call_timeout(state.bus, 500000);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int64_t most_us = 0;
    const auto began = std::chrono::steady_clock::now();
    const int r = sd_bus_get_property_trivial(state.bus, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                              "org.freedesktop.RealtimeKit1", "RTTimeUSecMax", &error, 'x', &most_us);
    const int64_t took_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began).count();
    sd_bus_error_free(&error);
    if (r < 0)
        return;
    state.kit_lead_ns =
        std::min(REALTIME_KIT_LEAD_MAX_NS, std::max(REALTIME_KIT_LEAD_NS, ROUND_TRIPS_PER_REQUEST * took_ns));
    rlimit now{};
    if (most_us > 0 && getrlimit(RLIMIT_RTTIME, &now) == 0 && now.rlim_max > rlim_t(most_us)) {
        rlimit lower{rlim_t(most_us), rlim_t(most_us)};
        setrlimit(RLIMIT_RTTIME, &lower);
    }
}

} // namespace

RealtimePriority::RealtimePriority() : state(new State)
{
    state->unlimited = limit_realtime_cpu();
    state->own_right = has_own_right();
    if (!state->unlimited && !state->own_right) {
        state->bus_error = sd_bus_open_system(&state->bus);
        if (state->bus)
            probe_realtime_kit(*state);
    }
}

RealtimePriority::~RealtimePriority()
{
    give_back();
    sd_bus_flush_close_unref(state->bus);
}

int64_t RealtimePriority::lead_ns() const
{
    return state->own_right ? OWN_RIGHT_LEAD_NS : state->kit_lead_ns;
}

PriorityHad RealtimePriority::take(int64_t within_ns)
{
    if (state->held || !get_sched_attr(&state->before))
        return PriorityHad{PriorityWay::Normal, NotRaised::SchedulingUnreadable};
    if (real_time(state->before.policy))
        return PriorityHad{PriorityWay::OwnRight}; // given from outside: kept as it is
    if (state->unlimited)
        return PriorityHad{PriorityWay::Normal, NotRaised::CpuLimitNotSet, state->unlimited};

    SchedAttr fifo;
    fifo.policy = SCHED_FIFO;
    fifo.priority = PRIORITY;
    fifo.flags = RESET_ON_FORK;
    if (set_sched_attr(fifo)) {
        state->held = true;
        return PriorityHad{PriorityWay::OwnRight};
    }
    const int refused = errno;
    if (!state->bus && state->bus_error == 0) // the right seemed there, yet refused (a system-call filter)
        state->bus_error = sd_bus_open_system(&state->bus);
    if (!state->bus)
        return PriorityHad{PriorityWay::Normal, NotRaised::NoRightNoBus, refused, -state->bus_error};
    if (within_ns < 1000000)
        return PriorityHad{PriorityWay::Normal, NotRaised::TooLittleTime};

    sd_bus_set_method_call_timeout(state->bus, uint64_t(within_ns / 1000));
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Asked for by thread id: the kernel's, which RealtimeKit checks against the caller's process.
    const int r = sd_bus_call_method(state->bus, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                     "org.freedesktop.RealtimeKit1", "MakeThreadRealtime", &error, &reply, "tu",
                                     uint64_t(gettid()), PRIORITY);
    // Asked, and maybe granted after all once the wait gave up: give_back restores either way.
    state->held = true;
    PriorityHad had{PriorityWay::RealtimeKit};
    if (r < 0) {
        had.way = PriorityWay::Normal;
        if (r == -ETIMEDOUT) {
            had.why_not = NotRaised::KitTimedOut;
        } else if (not_running(error)) {
            had.why_not = NotRaised::KitNotRunning;
        } else {
            had.why_not = NotRaised::KitRefused;
            had.os_error = -r;
            had.refusal = error.message ? error.message : "";
        }
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    SchedAttr now;
    if (had.way == PriorityWay::RealtimeKit && !(get_sched_attr(&now) && real_time(now.policy)))
        had = PriorityHad{PriorityWay::Normal, NotRaised::KitNoChange};
    return had;
}

void RealtimePriority::give_back()
{
    if (!state->held)
        return;
    state->held = false;
    SchedAttr attr = state->before;
    if (set_sched_attr(attr))
        return;
    // RealtimeKit sets SCHED_RESET_ON_FORK, which only a privileged thread may clear.
    attr.flags |= RESET_ON_FORK;
    set_sched_attr(attr);
}

} // namespace platform
