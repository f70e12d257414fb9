// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Real-time priority for a thread's last moments before a deadline, taken where the system
// grants it and given back at once. One source file per system implements it:
// realtime_linux.cpp, realtime_win32.cpp; CMake picks the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The most CPU time, in microseconds, that a thread of this program may use at a real-time
// priority without blocking; past it the system ends the program (Linux: RLIMIT_RTTIME), so
// that a fault cannot hold a processor. A wait uses some tens of microseconds of it.
constexpr int64_t REALTIME_CPU_LIMIT_US = 100000;

// How a thread had its priority for a deadline.
enum class PriorityWay {
    OwnRight,     // Linux: the program's own right (root, CAP_SYS_NICE, RLIMIT_RTPRIO), or a
                  // real-time policy given from outside (a service's CPUSchedulingPolicy=)
    RealtimeKit,  // Linux: granted by RealtimeKit over the system bus
    TimeCritical, // Windows: a time-critical thread priority, which needs no right
    Normal,       // none granted: the thread waited at its normal priority
};
// Why a thread waited at its normal priority.
enum class NotRaised {
    NoReason,             // it was raised, or nothing was asked
    SchedulingUnreadable, // the thread's scheduling could not be read
    CpuLimitNotSet,       // the bound on real-time CPU time could not be set (os_error)
    NoRightNoBus,         // no right of its own (os_error), and no system bus (bus_error)
    TooLittleTime,        // too little time left before the deadline to ask RealtimeKit
    WokeTooLate,          // the waiter woke too late to ask at all
    KitTimedOut,          // RealtimeKit did not answer in time
    KitNotRunning,        // RealtimeKit is not on the system bus
    KitRefused,           // RealtimeKit refused (refusal, or os_error)
    KitNoChange,          // RealtimeKit said yes, but the thread's priority did not change
    AskedTwice,           // take() while the priority was held
    WindowsRefused,       // Windows refused a time-critical thread priority
};
struct PriorityHad {
    PriorityHad() = default;
    explicit PriorityHad(PriorityWay way, NotRaised why_not = NotRaised::NoReason, int os_error = 0, int bus_error = 0)
        : way(way), why_not(why_not), os_error(os_error), bus_error(bus_error)
    {
    }
    PriorityWay way = PriorityWay::Normal;
    NotRaised why_not = NotRaised::NoReason; // Normal: why
    int os_error = 0;                    // the system's error number for why_not, where it gave one
    int bus_error = 0;                   // NoRightNoBus: why the system bus could not be opened
    std::string refusal;                 // KitRefused: RealtimeKit's own words, where it gave them
};

// Real-time priority for the thread that makes the object, for one deadline. Make it at
// normal priority, well before the deadline; call take() lead_ns() before it, and
// give_back() as soon as the deadline's work is done.
class RealtimePriority {
public:
    // Bounds real-time CPU use (REALTIME_CPU_LIMIT_US) before anything asks, and readies the
    // asking (Linux: the system bus, where the program has no right of its own).
    RealtimePriority();
    // Gives back what is still held.
    ~RealtimePriority();
    RealtimePriority(const RealtimePriority&) = delete;
    RealtimePriority& operator=(const RealtimePriority&) = delete;

    // How long before the deadline to call take(): what asking may take, and no more.
    int64_t lead_ns() const;
    // Raises the calling thread now, the first way the system grants; an answer that would
    // come later than `within_ns` counts as refused. A refusal is no error: the thread goes
    // on at its own priority, and why_not says why.
    PriorityHad take(int64_t within_ns);
    // The calling thread's priority as it was before take(); nothing when it got none.
    void give_back();

    struct State;

private:
    std::unique_ptr<State> state;
};

} // namespace platform
