// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Another program run beside this one, its output read as it comes, never waited for: the
// window's menu runs pkexec so while its loop goes on. One source file per system
// (child_process_linux.cpp; child_process_win32.cpp, where nothing runs one).
#pragma once

#include <string>
#include <vector>

namespace platform {

class ChildProcess {
public:
    // Starts `argv` (its first word looked for on PATH), its input the null device, its output
    // and errors into one pipe. started() says whether it could be.
    explicit ChildProcess(const std::vector<std::string>& argv);
    // Lets go of the pipe; a program still running ends by itself.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid >= 0; }
    // The pipe's end to watch for reading (the toolkit's add_fd), -1 once it has ended.
    int output() const { return fd; }

    enum Read { Came, NothingYet, Ended };
    // Appends what has come, up to `limit` bytes in all, without waiting. Ended once the pipe
    // has closed: the program has exited, or is about to.
    Read read_output(std::string& into, size_t limit);
    // Whether it has exited, asked without waiting; then `status` is its exit status (128 and
    // the signal's number when a signal ended it; -1 when the system cannot tell).
    bool exited(int& status);

private:
    long pid = -1;
    int fd = -1;
};

// This program's own file as the system names it ("zorvsetime" when it cannot tell).
std::string own_program();

} // namespace platform
