// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A program run beside this one: what it printed, read as it came, and how it ended.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/child_process.h"

using platform::ChildProcess;

TEST(ChildProcess, ItsOutputAndHowItEnded)
{
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        size_t limit;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {"output and errors, then a status", {"sh", "-c", "echo out; echo err >&2; exit 3"}, 1024, "out\nerr\n", 3},
        {"no input but the null device", {"sh", "-c", "cat; echo done"}, 1024, "done\n", 0},
        {"ended by a signal", {"sh", "-c", "kill -TERM $$"}, 1024, "", 128 + 15},
        {"output past the limit is dropped", {"sh", "-c", "printf 0123456789"}, 4, "0123", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess child(c.argv);
        EXPECT_TRUE(child.started());
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (child.read_output(output, c.limit) != ChildProcess::Ended && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(child.output(), -1) << "the pipe is let go at its end";
        int status = 0;
        while (!child.exited(status) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(status, c.status);
    }
    EXPECT_NE(platform::own_program().find("test_child_process"), std::string::npos) << platform::own_program();
}

// A program that is not there never runs: glibc says so at once; under an emulator (qemu-user)
// the child starts and exits 127, as a shell says it.
TEST(ChildProcess, AProgramNotOnPathDoesNotRun)
{
    ChildProcess child({"zorv-no-such-program"});
    const bool started = child.started();
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (child.read_output(output, 1024) != ChildProcess::Ended && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int status = 0;
    while (!child.exited(status) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(status, started ? 127 : -1);
}
