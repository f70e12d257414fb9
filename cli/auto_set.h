// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// --auto-set: the radio's clock set whenever its USB adapter is plugged in (and again every
// few minutes with --every). One source file per system: auto_set_linux.cpp writes a udev
// rule per chosen adapter, which has systemd run the setting; auto_set_win32.cpp registers a
// watcher for the user (zorvsetime.exe --watch) in the Run key, and is that watcher. No
// toolkit here.
#pragma once

#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct AutoSetRequest {
    enum Action { On, Off, Status, Watch };
    Action action;
    std::string port;      // the adapter's port; "" for the saved one (on) or every adapter (off)
    int every_minutes = 0; // on, watch: set the radio again this often while plugged in; 0 never
    bool force = false;    // on: set the radio now even if the system clock is not synchronised
    std::string usb = "";  // watch: the adapter's USB identity, "VID:PID:SERIAL"; "" to match by port
};

// The longest --every, a day.
constexpr int AUTO_SET_EVERY_MAX = 24 * 60;

// Where it reads and writes: the system's own folders, or a test's.
struct AutoSetPlaces {
    std::string dev;       // the device folder, where a bare port name is ("/dev")
    std::string sysroot;   // the device tree ("/sys")
    std::string udev_data; // udev's database ("/run/udev/data")
    std::string rules;     // udev's rules folder ("/etc/udev/rules.d")
    std::string units;     // systemd's folder for the administrator's units ("/etc/systemd/system")
};

// What it asks of the running system; tests record the calls instead.
struct AutoSetSystem {
    std::function<bool()> is_root;
    // Runs a system command (udevadm, systemctl) to its end: its exit status, -1 when it
    // could not be run; what it printed (both streams) in `output`.
    std::function<int(const std::vector<std::string>& argv, std::string& output)> run;
    // The saved port ("" after saying on `err` why there is none).
    std::function<std::string(std::ostream& err)> saved_port;
    // Sets the radio's clock now on `port`, as --set-time (with --force when `force`) does:
    // its exit status; why not, on `err`.
    std::function<int(const std::string& port, bool force, std::ostream& err)> set_now;
};

// False where --auto-set only says it is not there.
bool auto_set_available();
// True where --auto-set on registers a watcher (--watch) rather than a system rule.
bool auto_set_is_watcher();
// The system's own folders.
AutoSetPlaces auto_set_places();
// The system's own commands; the saved port and the clock setting come from the command line.
AutoSetSystem auto_set_system(std::function<std::string(std::ostream&)> saved_port,
                              std::function<int(const std::string&, bool, std::ostream&)> set_now);

// Whether the adapter behind `port` is chosen for the plug-in set, as the system records it
// (udev's record of its tty asks systemd for the service), read without opening the port.
// The window sets such a radio itself once it answers, and the service leaves the radio to
// a window that holds its port.
bool auto_set_chosen(const std::string& port, const AutoSetPlaces& places);

// Carries out the request: 0 done; 1 not done, with one line on `err` saying why and what to
// do. What it did goes to `out`.
int auto_set(const AutoSetRequest& request, std::ostream& out, std::ostream& err, const AutoSetPlaces& places,
             const AutoSetSystem& system);

// Whether the adapter behind `port` is chosen, read from the rule file as --auto-set status
// reads it, without running anything or opening the port.
struct AutoSetChoice {
    enum State { Chosen, NotChosen, Unknown };
    State state;
    std::string why; // Unknown: why it cannot be told (no USB adapter, no port, a file unreadable)
    int every = 0;   // Chosen: --every's minutes, as --auto-set status reads them; 0 for none
};
AutoSetChoice auto_set_choice(const std::string& port, const AutoSetPlaces& places);

// When the plug-in set's radio was last set by the watcher (`by_watcher`) or by the window, so
// that --every keeps one rule whoever sets it: never two sets within AUTO_SET_APART_S, and the
// next one --every minutes after the last. Windows keeps both beside the watcher's record
// (HKCU); Linux has no record that the window and the service could share safely: 0, and
// nothing kept.
time_t auto_set_last_set(bool by_watcher);
void auto_set_record_set(time_t when, bool by_watcher);
// The least time between two sets of the plug-in set's radio.
constexpr int AUTO_SET_APART_S = 60;
// Whether a set of the plug-in set's radio is due at `now`, the last one at `last` (0: none
// known): when it appears to the window (connected to it), and --every minutes after the
// last one (0: never again while it stays), but never twice within AUTO_SET_APART_S. A timer
// set for the minute may come a second early. (The watcher sets a radio that is plugged in
// whatever the last set.)
inline bool auto_set_due_now(time_t last, int every_minutes, time_t now, bool appearing)
{
    if (last && now - last < AUTO_SET_APART_S)
        return false;
    return appearing || !last || (every_minutes > 0 && now - last + 2 >= time_t(every_minutes) * 60);
}

// The Windows installer's own `--watcher stop|start`, left out of --help: the user's watcher
// ends before the program's files are replaced (its registration stays), and the registered
// one starts again after. 0 done (or nothing to do); 1 not, said on `err`.
int installer_watcher(bool start, std::ostream& out, std::ostream& err);
