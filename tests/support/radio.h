// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The radio at the far end of a pseudo-terminal, as the code under test meets it: a thread of
// its own reads everything written to the port, answers each CAT-mode command with one byte
// (at once, later, or never), can hang up or be unplugged, and notes when each command's last
// byte arrived.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty.h"

namespace testsupport {

class PtyRadio {
public:
    static constexpr int NEVER = -1;
    // What the radio does, in milliseconds.
    struct Script {
        int answer_ms = 0;      // after each CAT-mode command's arrival
        int hang_up_ms = NEVER; // after the first CAT-mode command's arrival
        int unplug_ms = NEVER;  // after the radio starts, before any command
    };
    enum Kind { Answering, Silent };
    explicit PtyRadio(Kind kind = Answering);
    explicit PtyRadio(const Script& script);
    ~PtyRadio();
    PtyRadio(const PtyRadio&) = delete;
    PtyRadio& operator=(const PtyRadio&) = delete;

    // The port to hand to the code under test.
    const std::string& path() const { return line.path(); }

    // A command as it arrived: its bytes (every command of the radio's is 11 bytes long), and
    // when its last byte came, on the UTC clock and on the steady clock.
    struct Command {
        std::string bytes;
        timespec utc;
        std::chrono::steady_clock::time_point steady;
    };
    // The commands received so far, after waiting up to `seconds` for there to be `count`.
    std::vector<Command> commands(size_t count = 0, double seconds = 0) const;
    // Stops the radio, takes in what is still on its way, and gives every byte received.
    std::string stop();

private:
    void run();
    void take(const char* bytes, size_t n);

    Pty line;
    const Script script;
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::string got;
    std::vector<Command> done;
    std::vector<std::chrono::steady_clock::time_point> answers_due;
    std::atomic<bool> stopping{false};
    std::thread worker;
};

// Whether `c` is a clock command that reached the radio in the second it names: "T" and the
// second in which its last byte arrived, right-aligned in ten characters. The tighter rule,
// that the command leaves within ON_THE_SECOND_NS of the second's start, is the sender's own
// check when it wakes: test_clock tests it exactly on a scripted clock, and the end-to-end
// tests against the simulated radio. A radio thread in the process under test sees the
// bytes only when it is next scheduled, which on a busy machine can be later than that.
::testing::AssertionResult on_the_second(const PtyRadio::Command& c);

} // namespace testsupport
