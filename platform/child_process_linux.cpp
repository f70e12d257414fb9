// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/child_process.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program with posix_spawnp and reads its output through a non-blocking pipe. The
// constructor sets pid and fd only when the start succeeded; otherwise both stay -1, and the other
// methods answer as for a program that has ended. The end of the output and the exit are tracked
// apart: read_output closes fd, exited clears pid.
extern char** environ;

namespace platform {

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
{
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& a : words)
        args.push_back(&a[0]);
    args.push_back(nullptr);
    int fds[2];
    if (args.size() < 2 || pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // From the user's own PATH, as a terminal would find it.
    pid_t child = -1;
    const bool ok = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // While this copy of the writing end stayed open, read would never report the end of the
    // output.
    close(fds[1]);
    if (!ok) {
        close(fds[0]);
        return;
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    pid = child;
    fd = fds[0];
}

ChildProcess::~ChildProcess()
{
    if (fd >= 0)
        close(fd);
}

ChildProcess::Read ChildProcess::read_output(std::string& into, size_t limit)
{
    if (fd < 0)
        return Ended;
    char buf[1024];
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return NothingYet;
    if (n > 0) {
        // Bytes past the limit are read and dropped, so the pipe still drains: with 900 held and a
        // limit of 1000, 300 new ones add 100.
        if (into.size() < limit)
            into.append(buf, size_t(n) < limit - into.size() ? size_t(n) : limit - into.size());
        return Came;
    }
    close(fd);
    fd = -1;
    return Ended;
}

bool ChildProcess::exited(int& status)
{
    if (pid < 0) {
        status = -1;
        return true;
    }
    int st;
    const pid_t done = waitpid(pid_t(pid), &st, WNOHANG);
    if (done == 0)
        return false;
    status = done < 0 ? -1 : WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    // waitpid has reaped the process, so its id must not be used again. A later call gives -1: the
    // caller keeps the first status.
    pid = -1;
    return true;
}

std::string own_program()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, size_t(n)) : "zorvsetime";
}

} // namespace platform
