// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's connection and press as one state machine. The toolkit's timers and the
// widgets' callbacks only feed it events (app/ubitx_main.cpp); what the window adds to the
// globals of Start-up and Connection lives here, in the one object main makes.
//
//   state              what holds                                   left by
//   NoPort             "NONE" chosen: no port held                  PortChosen, PortBack
//   Connecting         a port opened (or tried); the pause before   PauseOver
//                      the CAT-mode command runs
//   WaitingForAnswer   the command is out; the reply poll looks     ReplyPoll once the session
//                                                                   has judged the answer
//   Answered           the radio answered, in time or late          Tick (port hung up),
//                                                                   PortChosen
//   Silent             the port is open but no answer came, or the  ReplyPoll (late answer),
//                      command could not be written                 Press, PortChosen
//   PortAway           the chosen port is missing, held, or went    PortBack, Press,
//                      away: watched for its return                 PortChosen
//
// Beside the state the machine owes at most two things, paid once the answer is known: a
// press waiting for it (PressWaiting), and the plug-in set's clock (SetDue, which also waits
// for a synchronised system clock). Waiting_for_Response is non-zero in Connecting and
// WaitingForAnswer; bytes_read is the session's answer (Answered or AnsweredLate): the
// machine sets both after every event, so they never disagree with it.
#pragma once

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/auto_set_toggle.h"
#include "radio/port_scan.h"
#include "radio/session.h"

// From cli/auto_set.h, which the toolkit's X11 headers cannot follow (Xlib's Status macro).
struct AutoSetPlaces;
struct Fl_Menu_Item;

class WindowController {
public:
    enum class State { NoPort, Connecting, WaitingForAnswer, Answered, Silent, PortAway };
    enum class Event {
        PortChosen,      // start-up's connection, or a port picked in the port window
        PortBack,        // the chosen port is back and free (a tick or a rescan saw it)
        PauseOver,       // the connection's pause has ended
        ReplyPoll,       // the reply poll's look at the line
        Tick,            // the one-second tick (after the clock is shown)
        Press,           // "Set Time"
        PlugInSetChosen, // the menu chose the adapter behind the port for the plug-in set
        EveryDue,        // --every's minutes came round for the plug-in set's radio the window holds
    };

    explicit WindowController(RadioSession& session);
    ~WindowController();
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    // Every transition: the event's work, then Waiting_for_Response and bytes_read set from
    // the state it leaves.
    void handle(Event event);
    // The menu's choice of the plug-in set, with what its change said (kept above the set's
    // own notice).
    void plug_in_set_chosen(const std::string& said);

    // What Place_uBITX_Into_CAT_Mode does once its notice shows (and a connection the window
    // makes by itself, without one): the watchdog armed, and the pause before the CAT-mode
    // command, in a timer.
    void enter_connecting();

    State state() const;
    bool press_waiting() const { return pressing; }
    bool set_due() const { return auto_set_due; }
    RadioSession& session() const { return radio; }
    // Back to before any attempt: nothing owed, nothing under way (the session is left as it is).
    void reset();

    // What the port list and its explanation keep between scans.
    struct PortList {
        std::vector<PortFound> found;    // what the last scan found
        std::string dir, sysroot, udev_data; // where the scans look
        std::vector<std::string> listed; // the names last listed: rebuilt only when they change
        std::chrono::steady_clock::time_point last_scan; // scanned at most once a second on events
    };
    PortList ports;

    // The notice in the information window is a result (a press's, the plug-in set's, a
    // failure's): the watchdog leaves it to the user.
    bool result_shown = false;
    // How the last press's wait had its priority, for the clock's tooltip ("" before any press).
    std::string last_press_priority;
    // The second the radio's clock was last set to, for the clock's tooltip; 0 before any.
    time_t last_set_second = 0;
    // The radio answered a connection the window made by itself: the port window says
    // "Connected to ..." while it lasts.
    bool connected_by_itself = false;

    // The main window's menu: how it is shown and an item picked (FLTK's pop-up; tests put a
    // stand-in here that picks without a pointer), and where it reads whether an adapter is
    // chosen (the system's own folders, read at the first look; tests point it at theirs).
    const Fl_Menu_Item* (*pick_from_menu)(const Fl_Menu_Item* items, int x, int y);
    AutoSetPlaces& menu_places();
    // The menu's change of the plug-in set, while it runs.
    AutoSetToggle toggle;

private:
    void begin_attempt(bool by_itself);
    void connect_if_back();
    void pause_over();
    void reply_poll();
    void tick();
    void press();
    void set_plug_in_radio();
    void every_due();
    void arm_every();
    time_t last_set() const;
    void end_connecting(Answer answer);
    void finish_press(bool answered);
    void publish();

    RadioSession& radio;
    bool pausing = false;       // Connecting
    bool judging = false;       // Connecting or WaitingForAnswer: the watchdog's verdict is due
    bool quiet_attempt = false; // the attempt under way is the window's own: no connecting notice
    bool pressing = false;      // PressWaiting
    bool auto_set_due = false;  // SetDue
    std::string auto_set_preface;
    int every_minutes = 0;      // the plug-in set's --every for the radio the window holds; 0 none
    std::unique_ptr<AutoSetPlaces> places;
};

// Hands the window main's controller (tests hand in their own); every event goes to it.
void attach_controller(WindowController& controller);
WindowController& window_controller();
