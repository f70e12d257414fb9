// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The menu's "Set the radio whenever it is plugged in", carried out with the rights it needs
// while the window's loop goes on. One source file per system: auto_set_toggle_linux.cpp asks
// polkit (pkexec) to run `zorvsetime --auto-set on|off --port PORT` as root;
// auto_set_toggle_win32.cpp runs the per-user --auto-set in-process.
#pragma once

#include <functional>
#include <memory>
#include <string>

struct Toggle_Result {
    bool done;          // the command ran and did what was asked
    std::string notice; // the command's own sentences, or why it did not run and what to do instead
};

// One change of the plug-in set at a time; the window's controller holds it.
class AutoSetToggle {
public:
    AutoSetToggle();
    ~AutoSetToggle();
    AutoSetToggle(const AutoSetToggle&) = delete;
    AutoSetToggle& operator=(const AutoSetToggle&) = delete;

    // Starts turning the plug-in set on or off for `port`; `finished` is called once, from the
    // event loop, with the result. False, and nothing started, while another is under way.
    bool start(bool on, const std::string& port, std::function<void(const Toggle_Result&)> finished);
    // True from start until its `finished` has been called.
    bool running() const { return run != nullptr; }

    struct Run; // the change under way, as the system carries it out

private:
    void end(int status);
    static void readable(int fd, void* toggle);
    static void reap(void* toggle);
    static void end_unstarted(void* toggle);

    std::unique_ptr<Run> run;
};

// The window controller's toggle (app/window_controller.h).
bool start_auto_set_toggle(bool on, const std::string& port, std::function<void(const Toggle_Result&)> finished);
bool auto_set_toggle_running();

// What the user reads after a run of `pkexec PROGRAM --auto-set on|off --port PORT`: its exit
// status (-1 when pkexec could not be started) and what pkexec and the command printed.
Toggle_Result toggle_result(bool on, const std::string& port, int status, const std::string& output);
