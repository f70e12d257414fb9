// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// pkexec runs this very program as root for --auto-set, after polkit's consent (the package's
// action pins the program and its first argument). Its output comes back through a pipe that
// the toolkit watches, so the window goes on ticking while the password dialog is up.

#include "app/auto_set_toggle.h"

#include <FL/Fl.H>

#include <vector>

#include "platform/child_process.h"
#include "radio/messages.h"
#include "text/catalogue.h"

struct AutoSetToggle::Run {
    bool on = false;
    std::string port, output;
    std::unique_ptr<platform::ChildProcess> child;
    std::function<void(const Toggle_Result&)> finished;
};

namespace {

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
    if (run && run->child->output() >= 0)
        Fl::remove_fd(run->child->output());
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
    int status;
    if (!t.run->child->exited(status)) {
        Fl::repeat_timeout(0.02, reap, toggle);
        return;
    }
    t.end(status);
}

void AutoSetToggle::readable(int fd, void* toggle)
{
    AutoSetToggle& t = *static_cast<AutoSetToggle*>(toggle);
    if (t.run->child->read_output(t.run->output, 64 * 1024) != platform::ChildProcess::Ended)
        return;
    Fl::remove_fd(fd);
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
    // pkexec runs this very program, by the path polkit's action is written for.
    auto child = std::make_unique<platform::ChildProcess>(
        std::vector<std::string>{"pkexec", platform::own_program(), "--auto-set", on ? "on" : "off", "--port", port});
    const bool started = child->started();
    run.reset(new Run{on, port, "", std::move(child), std::move(finished)});
    if (!started) {
        // Said from the loop, as a run that ended would be.
        Fl::add_timeout(0, end_unstarted, this);
        return true;
    }
    Fl::add_fd(run->child->output(), FL_READ, readable, this);
    return true;
}
