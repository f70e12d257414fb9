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
#include "text/catalogue.h"

extern char** environ;

struct AutoSetToggle::Run {
    bool on = false;
    std::string port, output;
    pid_t pid = -1;
    int fd = -1;
    std::function<void(const Toggle_Result&)> finished;
};

namespace {

// This program as the system names it: the path polkit's action is written for.
std::string own_program()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, size_t(n)) : "zorvsetime";
}

std::string sudo_command(bool on, const std::string& port)
{
    return std::string("sudo zorvsetime --auto-set ") + (on ? "on" : "off") + " --port " + printable(port);
}

} // namespace

Toggle_Result toggle_result(bool on, const std::string& port, int status, const std::string& output)
{
    auto instead = [&](const std::string& why) {
        return say(Text::SudoInstead, {{"why", why}, {"command", sudo_command(on, port)}});
    };
    if (status < 0)
        return {false, instead(say(Text::NoPkexec))};
    // pkexec's own refusals (126, 127): nothing ran, so nothing was written.
    if (status == 127 && output.find("Error getting authority") != std::string::npos)
        return {false, instead(say(Text::NoPolkit))};
    if (status == 127 && (output.find("authentication agent") != std::string::npos))
        return {false, instead(say(Text::NoAuthenticationAgent))};
    if (status == 127)
        return {false, instead(say(Text::ConsentRefused))};
    if (status == 126)
        return {false, instead(say(Text::PasswordDialogDismissed))};
    const std::string said = output_as_notice(output);
    if (status == 0)
        return {true, said.empty() ? say(on ? Text::AutoSetNowOn : Text::AutoSetNowOff) : said};
    return {false, said.empty() ? instead(say(Text::AutoSetEndedWithStatus, {{"status", std::to_string(status)}})) : said};
}

AutoSetToggle::AutoSetToggle() = default;

AutoSetToggle::~AutoSetToggle()
{
    // A change still under way goes on by itself; nothing is left to call this one.
    Fl::remove_timeout(reap, this);
    Fl::remove_timeout(end_unstarted, this);
    if (run && run->fd >= 0) {
        Fl::remove_fd(run->fd);
        close(run->fd);
    }
}

void AutoSetToggle::end(int status)
{
    std::unique_ptr<Run> r = std::move(run);
    const Toggle_Result result = toggle_result(r->on, r->port, status, r->output);
    r->finished(result);
}

// After the pipe's end: the child is about to exit, or has.
void AutoSetToggle::reap(void* toggle)
{
    AutoSetToggle& t = *static_cast<AutoSetToggle*>(toggle);
    int st;
    const pid_t done = waitpid(t.run->pid, &st, WNOHANG);
    if (done == 0) {
        Fl::repeat_timeout(0.02, reap, toggle);
        return;
    }
    t.end(done < 0 ? -1 : WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
}

void AutoSetToggle::readable(int fd, void* toggle)
{
    AutoSetToggle& t = *static_cast<AutoSetToggle*>(toggle);
    char buf[1024];
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n > 0) {
        if (t.run->output.size() < 64 * 1024)
            t.run->output.append(buf, size_t(n));
        return;
    }
    Fl::remove_fd(fd);
    close(fd);
    t.run->fd = -1;
    Fl::add_timeout(0, reap, toggle);
}

void AutoSetToggle::end_unstarted(void* toggle)
{
    static_cast<AutoSetToggle*>(toggle)->end(-1);
}

bool AutoSetToggle::start(bool on, const std::string& port, std::function<void(const Toggle_Result&)> finished)
{
    if (run)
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
    run.reset(new Run{on, port, "", pid, started ? fds[0] : -1, std::move(finished)});
    if (!started) {
        // Said from the loop, as a run that ended would be.
        Fl::add_timeout(0, end_unstarted, this);
        return true;
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    Fl::add_fd(fds[0], FL_READ, readable, this);
    return true;
}
