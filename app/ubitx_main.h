// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Application control: start-up, the one-second tick, connection and "Set Time".
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Buffer.H>

#include <ctime>
#include <string>

#include "radio/on_the_second.h"
#include "radio/session.h"

extern Fl_Double_Window* mainwin;
extern Fl_Double_Window* infowin;
extern Fl_Double_Window* colorswin;
extern Fl_Double_Window* commswin;

extern Fl_Text_Buffer* Information_Text_buffer;

// The window's own waits; the connection's timings are in radio/ubitx_comm.h.
// The tick, which shows the clock: the first comes this soon after start-up, then one every
// TICK_MS.
constexpr int FIRST_TICK_MS = 400;
constexpr int TICK_MS = 1000;
// The reply poll: each look blocks for up to the device's READ_TIMEOUT_MS, so the window
// still handles events half of the time, and an answer is seen within 0.1 s.
constexpr int REPLY_POLL_MS = 100;
// After each command to the radio the window handles events for up to this long: it is
// drawn again, and a tick that fell due while the radio link held the thread runs.
constexpr int EVENTS_AFTER_COMMAND_MS = 1000;
// The connecting notice is drawn before the pause goes on, waiting at most this long for a
// window the window manager never exposes (kept minimised).
constexpr int NOTICE_DRAWN_MS = 500;
// Device events rescan the ports at most this often, however many come.
constexpr int RESCAN_MS = 1000;

// Connection watchdog: non-zero from a connection attempt until the radio session has
// judged its answer (answer_state() in radio/session.h), when the connecting phase ends.
// The window's controller sets it and bytes_read after every event (app/window_controller.h).
extern int Waiting_for_Response;
// Reply flag: non-zero once the radio has answered the current connection attempt, in
// time or late.
extern int bytes_read;

// Seconds since 1970-01-01 00:00:00 UTC; 64 bits, so the clock goes on past 2038.
extern time_t last_time;
extern time_t current_time;
extern struct tm* loctime;
extern char time_set[64];

// The current UTC second, read from the precise clock (the coarse one lags the true
// second boundary by up to a scheduler tick).
time_t utc_now();

// The class the program's windows carry for the desktop (X11's WM_CLASS): the menu entry
// names it (StartupWMClass) so that a taskbar matches the windows to it.
extern const char WINDOW_CLASS[];

// Set when the main window is closed: the program is ending, and nothing shows a window again.
extern bool Program_Ending;

// Every window shown from now on, the toolkit's message windows included, carries
// WINDOW_CLASS and the program's icon, so that the desktop shows them as the program's.
void identify_windows();
// Builds the four windows, all hidden, into the globals above and titles the main window.
void make_windows();
// Gives the main window the colour of the settings record.
void ubitx_init_colors();
// The one-second tick (a toolkit timeout): refreshes the clock when the second changed and
// its tooltip with the system clock's state. Re-arms itself every second.
void Process_One_Second_Freq_Update(void*);
// Replaces the information window's text, shows the window and lets it be drawn.
void Display_Info(const std::string& text);
// How long a notice of success stays before it hides itself.
constexpr int NOTICE_HIDE_MS = 3000;
enum class Notice { Stays, HidesItself };
// Replaces the information window's text and shows it, just below the main window when that
// shows, without waiting for it to be drawn. A notice that Stays is there until the user
// closes it; one that HidesItself goes after NOTICE_HIDE_MS, unless another replaced it.
void Show_Notice(const std::string& text, Notice how);
// A failure that ends the program: its line on standard error, and a message window that
// waits until the user closes it.
void Show_Failure(const std::string& why);
// The width of the failure window's lines, in pixels of the toolkit's message font: about
// 60 English letters.
constexpr int FAILURE_LINE_PX = 420;
// `text` in lines at most `width` pixels wide in the current font (fl_font), measured per
// UTF-8 character: broken at spaces, between the characters of scripts written without
// them, and inside a word longer than a line. Its own line breaks stay.
std::string wrapped(const std::string& text, int width);
// The toolkit's own dialog buttons (OK, Cancel, Yes, No, Close) in the user's language.
void translate_dialog_buttons();
// Hides the information window.
void Information_Dismiss_Button_CB();
// Shows the colour window (nothing calls it).
void open_colors_dialog();
// The main window's close: saves the settings (a lost save is said with Show_Failure) and
// hides every window, so that the program ends.
void Exit_Button_CB();
// Saves the settings as the close does (nothing calls it).
void General_Callback();

// The window's radio session, which the controller that main made holds (app/window_controller.h):
// every connection and "Set Time" go through it.
RadioSession& radio_session();

// Start-up's connection: selects the saved port in the port list, attaches the notice's
// text and makes the first connection.
void ubitx_init_widgets();
// One connection attempt: hides the port window, opens the saved port (failures are left
// to the watchdog), puts the radio into CAT mode and arms the reply poll.
void init_comm_port();
// Shows the connecting notice and arms the watchdog; a timer CONNECT_PAUSE_MS later sends
// the CAT-mode command and arms the reply poll. Returns at once: the window goes on.
void Place_uBITX_Into_CAT_Mode();
// The end of the connection's pause (a toolkit timeout): the CAT-mode command, and the reply
// poll from then on.
void CAT_Mode_Due(void*);
// The plug-in set's --every for the radio the window holds (a toolkit timeout).
void Every_Due(void*);
// "Set Time": set_radio_clock, then its notice, then events for up to a second. Without an
// open port it opens the port window instead, at once.
void Set_Time_Button_CB();
// What "Set Time" did, as its notice says it.
struct Set_Time_Result {
    bool sent;          // the command went out
    std::string notice; // one sentence: the second the radio was set to, or what went wrong
    Notice how;         // a failure or a doubtful clock stays until the user closes it
    std::string priority; // how its wait had its priority (priority_text); "" without a wait
};
// The press without its windows: waits for the next UTC second to begin and sends it to the
// radio at once (`clock`: tests hand in a scripted one). The clock's tooltip says from then
// on how the wait had its priority.
Set_Time_Result set_radio_clock(Utc_Clock clock = platform::utc_time);
// Stores the port list's shown port as the saved port, under a name that survives
// renumbering (its serial/by-id/ or serial/by-path/ link) where it has one.
void select_serial_comm_port();

// The adapter behind the port in use has just been chosen for the plug-in set (from the menu):
// its radio is the window's to set, as after a connection; its notice follows `said`.
void Auto_Set_Chosen_Now(const std::string& said);
// Starts a radio session on the saved port: 0 when open, 1 when not. "NONE" releases any
// port held and gives 1.
int Init_Serial();
// The reply poll (a toolkit timeout): looks at the line for the radio's answer every
// REPLY_POLL_MS while the session listens (a late answer is still recorded). When the
// session judges the answer, the connecting phase ends: the notice goes, the main window
// shows and, unless the radio answered, so does the port window.
void get_message(void*);

// Fills the port list with "NONE" and the serial ports that could be opened now (none is
// opened to find out), sorted, and keeps what the scan learned about every port for the port
// window's explanation.
void init_port_combos();
// The same for the serial ports in `dir`, described from the device tree under `sysroot`,
// whose stable names come from udev's database under `udev_data` (tests point all three at
// their own folders).
void init_port_combos(const std::string& dir, const std::string& sysroot, const std::string& udev_data = "");
// A name typed into the port list: a port that is there becomes the choice and is connected
// to; anything else is said in the port window's line, the choice left as it was.
void choose_typed_port(const std::string& name);
// Lists the ports again (opening none) and rebuilds the port list when they changed: the
// entry shown stays, the port the session holds stays listed. Then the explanation.
void refresh_port_list();
// A serial device may have come or gone (the system's device events): a rescan now, or one
// second after the last, and a connection if the chosen port is back.
void Ports_Changed();
// Watches the system's device events in the toolkit's loop, where they come as a descriptor.
void watch_port_events(platform::PortEvents& events);
// Sets the port window's explanation from the start-up scan and the latest connection attempt.
void explain_ports();
// Show (with an up-to-date explanation, unless the program is ending) and hide the port window.
void open_comms_dialog();
void close_comms_dialog();
