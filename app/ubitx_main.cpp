// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ubitx_main.h"

#include <FL/Fl.H>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

#include "app/ubitx_ui.h"
#include "platform/platform.h"
#include "radio/messages.h"
#include "radio/port_scan.h"
#include "radio/session.h"
#include "radio/ubitx_comm.h"
#include "settings/ubitx_status.h"

Fl_Double_Window* mainwin = nullptr;
Fl_Double_Window* infowin = nullptr;
Fl_Double_Window* colorswin = nullptr;
Fl_Double_Window* commswin = nullptr;

Fl_Text_Buffer* Information_Text_buffer = new Fl_Text_Buffer(0, 1024);

int Waiting_for_Response = 0;
int bytes_read = 0;

time_t last_time = 0;
time_t current_time = 0;
struct tm* loctime = nullptr;
char time_set[64];

// What the start-up scan found; the port window explains itself from it.
static std::vector<PortFound> ports_found;

time_t utc_now()
{
    return static_cast<time_t>(platform::utc_time().sec);
}

void make_windows()
{
    // The window keeps a pointer to its title, so the text outlives the call.
    static char title[100];
    mainwin = make_main_dialog();
    infowin = make_info_dialog();
    colorswin = make_colors_dialog();
    commswin = make_comms_dialog();
    snprintf(title, sizeof(title), "ZORV SET TIME - V%s", ZORVSETIME_VERSION);
    uBITX_Remote_Control->label(title);
}

void ubitx_init_colors()
{
    mainwin->color(progstatus.mainwin_color);
}

void Process_One_Second_Freq_Update(void*)
{
    current_time = utc_now();
    if (current_time != last_time) {
        loctime = gmtime(&current_time);
        strftime(time_set, 40, "   %Y %b %d %H:%M:%S", loctime);
        Time_Display->value(time_set);
        last_time = current_time;
    }
    // Hovering over the clock tells whether this computer's time is worth copying. One
    // buffer for good: a tooltip on screen keeps pointing at it.
    static char clock_tip[128];
    snprintf(clock_tip, sizeof(clock_tip), "%s", clock_health_text(platform::clock_health()).c_str());
    Time_Display->tooltip(clock_tip);
    Fl::repeat_timeout(TICK_MS / 1000.0, Process_One_Second_Freq_Update);
}

void Display_Info(const std::string& text)
{
    Information_Text_buffer->text("");
    Information_Display_Area->insert(text.c_str());
    Information_Window->show();
    // The caller blocks next, so the notice must be on screen first. A window is drawn
    // only once the window system has exposed it, which can take longer than one pass of
    // the loop (under a window manager above all): run the loop until nothing is left
    // to draw. The wait is bounded, for a window that is never exposed (kept minimised).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    Fl::flush();
    while (Fl::damage() && std::chrono::steady_clock::now() < deadline) {
        Fl::wait(0.01);
        Fl::flush();
    }
    Information_Window->take_focus();
}

void Information_Dismiss_Button_CB()
{
    Information_Window->hide();
}

void open_colors_dialog()
{
    colorswin->show();
}

// Saves the settings; a save that is lost is said, since the window has no place for it.
static void save_settings()
{
    if (!progstatus.saveLastState())
        report_failure(std::cerr, settings_not_saved_text(HomeDir));
}

void Exit_Button_CB()
{
    save_settings();
    colorswin->hide();
    infowin->hide();
    mainwin->hide();
}

void General_Callback()
{
    save_settings();
}

void ubitx_init_widgets()
{
    // A stable name selects the port it points to now.
    sel_comm_port->value(platform::port_behind_name(progstatus.serial_port).c_str());
    Information_Display_Area->buffer(Information_Text_buffer);
    init_comm_port();
}

void init_comm_port()
{
    Fl::remove_timeout(get_message);
    close_comms_dialog();
    // Each attempt is judged by its own answer, never by an earlier port's.
    bytes_read = 0;
    Init_Serial();
    Place_uBITX_Into_CAT_Mode();
}

void Place_uBITX_Into_CAT_Mode()
{
    std::string notice = "ZORVSETIME";
    notice += "  C O N N E C T I N G \n\n If this window does not disappear in 10 seconds then  E X I T\n\n"
              " If this window reappeared then  E X I T";
    Display_Info(notice);
    Fl::wait(0);
    Waiting_for_Response = 1;
    enter_cat_mode();
    // The session judges the answer ANSWER_MS after the command; the poll looks from now on.
    Fl::remove_timeout(get_message);
    Fl::add_timeout(REPLY_POLL_MS / 1000.0, get_message);
    Fl::wait(EVENTS_AFTER_COMMAND_MS / 1000.0);
}

void Set_Time_Button_CB()
{
    // Wait on the main thread for the next second to begin, then send it at once. A machine
    // too busy to wake in time sends nothing: the press is dropped.
    last_time = utc_now();
    const SetResult set = set_clock_at_next_second(last_time);
    if (set.outcome != SetResult::Sent)
        return; // nothing went out: no port, a machine too busy, a failed write
    current_time = set.second;
    loctime = gmtime(&current_time);
    snprintf(time_set, sizeof(time_set), "%s", Set_Clock_Command(current_time).c_str());
    Fl::wait(EVENTS_AFTER_COMMAND_MS / 1000.0);
}

int Init_Serial()
{
    return open_session(progstatus.serial_port).cause == Cause::Ok ? 0 : 1;
}

// The watchdog's expiry: the connecting phase is over, the answer judged.
static void end_connecting(Answer answer)
{
    Waiting_for_Response = 0;
    Information_Dismiss_Button_CB();
    mainwin->show();
    Fl::wait(0);
    if (answer != Answer::Answered)
        open_comms_dialog();
}

void get_message(void*)
{
    const Answer answer = look_for_answer();
    bytes_read = answer == Answer::Answered || answer == Answer::AnsweredLate;
    // Re-armed first: the expiry below runs events, and a port picked in them starts afresh.
    if (still_listening(answer))
        Fl::repeat_timeout(REPLY_POLL_MS / 1000.0, get_message);
    if (Waiting_for_Response && answer != Answer::Waiting)
        end_connecting(answer);
}

// Where the start-up scan looked, for the stable name of a pick.
static std::string scan_dir, scan_sysroot, scan_udev_data;

void select_serial_comm_port()
{
    const std::string port = sel_comm_port->value();
    progstatus.serial_port = port == "NONE" ? port : platform::stable_port_name(port, scan_dir, scan_sysroot, scan_udev_data);
}

void init_port_combos(const std::string& dir, const std::string& sysroot, const std::string& udev_data)
{
    scan_dir = dir;
    scan_sysroot = sysroot;
    scan_udev_data = udev_data;
    ports_found = probe_serial_ports(dir, sysroot);
    sel_comm_port->clear();
    sel_comm_port->add("NONE");
    for (const std::string& port : usable_ports(ports_found))
        sel_comm_port->add(port.c_str());
    sel_comm_port->sort();
    explain_ports();
}

void init_port_combos()
{
    init_port_combos(platform::serial_port_folder(), platform::serial_port_sysroot(), platform::udev_data_folder());
}

void explain_ports()
{
    std::string text = port_window_text(ports_found, platform::port_behind_name(progstatus.serial_port),
                                        session_failure().open);
    // A label draws "@..." as a symbol; "@@" is a plain "@" (a device may name itself so).
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 2))
        text.insert(at, 1, '@');
    port_explanation->copy_label(text.c_str());
}

void open_comms_dialog()
{
    explain_ports();
    commswin->show();
}

void close_comms_dialog()
{
    commswin->hide();
}
