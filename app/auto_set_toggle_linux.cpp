// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// pkexec runs this very program as root for --auto-set, after polkit's consent (the package's
// action pins the program and its first argument). Its output comes back through a pipe that
// the toolkit watches, so the window goes on ticking while the password dialog is up.

#include "app/auto_set_toggle.h"

#include <FL/Fl.H>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "radio/messages.h"

extern char** environ;

namespace {

struct Run {
    bool on = false;
    std::string port, output;
    pid_t pid = -1;
    int fd = -1;
    std::function<void(const Toggle_Result&)> finished;
};
Run* running = nullptr;

// This program as the system names it: the path polkit's action is written for.
std::string own_program()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, size_t(n)) : "zorvsetime";
}

void end_run(int status)
{
    Run* r = running;
    running = nullptr;
    const Toggle_Result result = toggle_result(r->on, r->port, status, r->output);
    auto finished = std::move(r->finished);
    delete r;
    finished(result);
}

// After the pipe's end: the child is about to exit, or has.
void reap(void*)
{
    int st;
    const pid_t done = waitpid(running->pid, &st, WNOHANG);
    if (done == 0) {
        Fl::repeat_timeout(0.02, reap);
        return;
    }
    end_run(done < 0 ? -1 : WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
}

void readable(int fd, void*)
{
    char buf[1024];
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n > 0) {
        if (running->output.size() < 64 * 1024)
            running->output.append(buf, size_t(n));
        return;
    }
    Fl::remove_fd(fd);
    close(fd);
    running->fd = -1;
    Fl::add_timeout(0, reap);
}

std::string sudo_command(bool on, const std::string& port)
{
    return std::string("sudo zorvsetime --auto-set ") + (on ? "on" : "off") + " --port " + printable(port);
}

} // namespace

Toggle_Result toggle_result(bool on, const std::string& port, int status, const std::string& output)
{
    const std::string instead = ": run " + sudo_command(on, port) + " in a terminal instead.";
    if (status < 0)
        return {false, "pkexec is not installed, so the window cannot ask for an administrator's consent" + instead};
    // pkexec's own refusals (126, 127): nothing ran, so nothing was written.
    if (status == 127 && output.find("Error getting authority") != std::string::npos)
        return {false, "polkit does not answer here (pkexec: Error getting authority), so the window cannot ask for "
                       "an administrator's consent" + instead};
    if (status == 127 && (output.find("authentication agent") != std::string::npos))
        return {false, "No authentication agent runs in this session to ask for an administrator's password, so "
                       "nothing was changed" + instead};
    if (status == 127)
        return {false, "The administrator's consent was refused, so nothing was changed" + instead};
    if (status == 126)
        return {false, "The password dialog was dismissed, so nothing was changed" + instead};
    const std::string said = output_as_notice(output);
    if (status == 0)
        return {true, said.empty() ? std::string(on ? "The radio is set whenever it is plugged in."
                                                    : "The radio is no longer set when it is plugged in.")
                                   : said};
    return {false, said.empty() ? "zorvsetime --auto-set ended with status " + std::to_string(status) + instead
                                : said};
}

bool auto_set_toggle_running()
{
    return running != nullptr;
}

bool start_auto_set_toggle(bool on, const std::string& port, std::function<void(const Toggle_Result&)> finished)
{
    if (running)
        return false;
    const std::string program = own_program();
    std::vector<std::string> argv = {"pkexec", program, "--auto-set", on ? "on" : "off", "--port", port};
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(&a[0]);
    args.push_back(nullptr);

    int fds[2];
    pid_t pid = -1;
    bool started = pipe2(fds, O_CLOEXEC) == 0;
    if (started) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        // pkexec from the user's own PATH, as a terminal would find it.
        started = posix_spawnp(&pid, "pkexec", &actions, nullptr, args.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (!started)
            close(fds[0]);
    }
    running = new Run{on, port, "", pid, started ? fds[0] : -1, std::move(finished)};
    if (!started) {
        // Said from the loop, as a run that ended would be.
        Fl::add_timeout(0, [](void*) { end_run(-1); });
        return true;
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    Fl::add_fd(fds[0], FL_READ, readable);
    return true;
}
