// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ubitx_main.h"

// Before the toolkit's headers, whose window-system macros (Status) it would meet.
#include "cli/auto_set.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_ask.H>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "app/ubitx_ui.h"
#include "app/window_icons.h"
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

const char WINDOW_CLASS[] = "zorvsetime";
const char FAILURE_TITLE[] = "ZORV Set Time";

bool Program_Ending = false;

// The information window shows a press's result, which the watchdog leaves to the user
// (it takes down the connecting notice).
static bool result_shown = false;

// How the last press's wait had its priority, for the clock's tooltip ("" before any press).
static std::string last_press_priority;

// What the start-up scan found; the port window explains itself from it.
static std::vector<PortFound> ports_found;

// Where the start-up scan looked, for the stable name of a pick and the plug-in set's record.
static std::string scan_dir, scan_sysroot, scan_udev_data;

// The second the radio's clock was last set to, for the clock's tooltip; 0 before any.
static time_t last_set_second = 0;

// The window's radio session: main's, or a test's.
static RadioSession* radio = nullptr;

// The radio on the adapter just connected is one of the plug-in set's: the window sets it
// once it answers, as the service would, which leaves it to the window.
static bool auto_set_due = false;
// What the menu's choice of the plug-in set said, kept above the set's own notice.
static std::string auto_set_preface;

void attach_session(RadioSession& session)
{
    radio = &session;
}

RadioSession& radio_session()
{
    return *radio;
}

time_t utc_now()
{
    return static_cast<time_t>(platform::utc_time().sec);
}

void identify_windows()
{
    Fl_Window::default_xclass(WINDOW_CLASS);
    std::vector<std::unique_ptr<Fl_RGB_Image>> images;
    std::vector<const Fl_RGB_Image*> icons;
    for (int i = 0; i < WINDOW_ICON_COUNT; ++i) {
        const Icon_Pixels& icon = WINDOW_ICONS[i];
        images.push_back(std::make_unique<Fl_RGB_Image>(icon.rgba, icon.size, icon.size, 4));
        icons.push_back(images.back().get());
    }
    Fl_Window::default_icons(icons.data(), WINDOW_ICON_COUNT); // copies them
}

// A text as a label draws it: "@..." would be a symbol there, "@@" is a plain "@" (a
// device or a folder may have one in its name).
static std::string label_text(std::string text)
{
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 2))
        text.insert(at, 1, '@');
    return text;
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

    // A radio that answered may be unplugged at any time: look each tick, and say so at once.
    const Answer before = radio->answer_state();
    if (radio->watch_port() == Answer::PortGone && before != Answer::PortGone)
        open_comms_dialog();
    // A plug-in set's radio waits for a synchronised clock, as the service does.
    Auto_Set_Time_CB();
    // A list kept fresh while it is in view, or while the chosen port is away: containers, a
    // test's private /dev and Wine send no device events. The chosen port missing, gone or
    // held: connect again once it is back and free.
    const bool away = progstatus.serial_port != "NONE" && (!radio->is_open() || radio->answer_state() == Answer::PortGone);
    if (commswin->shown() || away)
        refresh_port_list();
    if (!Waiting_for_Response && !Program_Ending && radio->port_is_back(progstatus.serial_port))
        Reconnect_Chosen_Port();

    // Hovering over the clock tells whether this computer's time is worth copying, how the
    // radio is connected and how to reach the port window. One buffer for good: a tooltip
    // on screen keeps pointing at it.
    static char clock_tip[900];
    const std::string priority = last_press_priority.empty() ? "" : "The last press " + last_press_priority + "\n";
    snprintf(clock_tip, sizeof(clock_tip),
             "%s\n%s\n%sRight-click here (or press Shift+F10 or the Menu key) for the menu: the radio's port, "
             "setting it whenever it is plugged in, About; %c chooses the port at once",
             clock_health_text(platform::clock_health()).c_str(),
             label_text(last_set_text(connection_text(progstatus.serial_port, radio->answer_state(), radio->failure()),
                                      last_set_second))
                 .c_str(),
             label_text(priority).c_str(), toupper(PORT_WINDOW_KEY));
    Time_Display->tooltip(clock_tip);
    Fl::repeat_timeout(TICK_MS / 1000.0, Process_One_Second_Freq_Update);
}

// Hides a notice that hides itself.
static void notice_expired(void*)
{
    Information_Dismiss_Button_CB();
}

// Puts `text` in the information window in place of any notice before it.
static void set_notice(const std::string& text)
{
    Fl::remove_timeout(notice_expired);
    result_shown = false;
    // Into the buffer itself: the text area shows it once attached, and a notice shown before
    // start-up attached it (a tool driving the program's functions) is not lost on a null.
    Information_Text_buffer->text(text.c_str());
}

// The information window belongs to the main window: a transient of it (FLTK's non-modal
// window is transient for the window in front), kept above it by the window system. Where
// coordinates place nothing (Wayland), that is also what puts it by the main window.
static void show_notice_window()
{
    Information_Window->set_non_modal();
    if (mainwin->shown() && !Information_Window->shown())
        Fl::first_window(mainwin);
    Information_Window->show();
}

void Display_Info(const std::string& text)
{
    if (Program_Ending)
        return;
    set_notice(text);
    show_notice_window();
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

void Show_Notice(const std::string& text, Notice how)
{
    if (Program_Ending)
        return;
    set_notice(text);
    result_shown = true;
    // Below the main window, which stays in view for the next press. Where there is no room
    // below, the window manager places it.
    if (mainwin->shown()) {
        int sx, sy, sw, sh;
        Fl::screen_work_area(sx, sy, sw, sh, mainwin->x(), mainwin->y());
        const int y = mainwin->y() + mainwin->decorated_h();
        if (y + Information_Window->h() <= sy + sh)
            Information_Window->position(mainwin->x(), y);
    }
    show_notice_window();
    if (how == Notice::HidesItself)
        Fl::add_timeout(NOTICE_HIDE_MS / 1000.0, notice_expired);
}

// The text in lines of at most about `columns` characters, broken at spaces: the toolkit's
// message window is as wide as its longest line.
static std::string wrapped(const std::string& text, size_t columns)
{
    std::string out = text;
    size_t line_start = 0, last_space = std::string::npos;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == ' ')
            last_space = i;
        if (i - line_start >= columns && last_space != std::string::npos && last_space > line_start) {
            out[last_space] = '\n';
            line_start = last_space + 1;
            last_space = std::string::npos;
        }
    }
    return out;
}

void Show_Failure(const std::string& why)
{
    report_failure(std::cerr, why);
    fl_message_title(FAILURE_TITLE);
    fl_alert("%s", label_text(wrapped(as_sentence(why), 60)).c_str());
}

void Information_Dismiss_Button_CB()
{
    Fl::remove_timeout(notice_expired);
    Information_Window->hide();
}

void open_colors_dialog()
{
    colorswin->show();
}

void Exit_Button_CB()
{
    // Whatever else is open or under way: nothing shows a window again, so the loop ends.
    Program_Ending = true;
    if (!progstatus.saveLastState())
        Show_Failure(settings_not_saved_text(HomeDir));
    // Every shown window, a port list left open included: the loop ends with the last.
    while (Fl_Window* w = Fl::first_window())
        w->hide();
}

void General_Callback()
{
    if (!progstatus.saveLastState())
        report_failure(std::cerr, settings_not_saved_text(HomeDir));
}

void ubitx_init_widgets()
{
    // A stable name selects the port it points to now.
    sel_comm_port->value(platform::port_behind_name(progstatus.serial_port).c_str());
    Information_Display_Area->buffer(Information_Text_buffer);
    init_comm_port();
}

// A press waiting for the radio: its port opened again, or the CAT-mode command sent again.
static bool press_waiting = false;

// A connection the window made by itself, the chosen port being back: no connecting notice,
// and its end says "Connected to ..." instead.
static bool quiet_attempt = false;
// The radio answered such a connection: the port window's line says "Connected to ..." while it lasts.
static bool connected_by_itself = false;

void init_comm_port()
{
    Fl::remove_timeout(get_message);
    close_comms_dialog();
    // Each attempt is judged by its own answer, never by an earlier port's.
    bytes_read = 0;
    auto_set_due = false;
    auto_set_preface.clear();
    quiet_attempt = false;
    connected_by_itself = false;
    press_waiting = false; // a new choice: a press before it was for the old one
    Init_Serial();
    Place_uBITX_Into_CAT_Mode();
}

void Reconnect_Chosen_Port()
{
    Fl::remove_timeout(get_message);
    bytes_read = 0;
    auto_set_due = false;
    auto_set_preface.clear();
    quiet_attempt = true;
    connected_by_itself = false;
    Init_Serial();
    Waiting_for_Response = 1;
    Fl::remove_timeout(CAT_Mode_Due);
    Fl::add_timeout(CONNECT_PAUSE_MS / 1000.0, CAT_Mode_Due);
    if (commswin->shown())
        explain_ports();
}

void CAT_Mode_Due(void*)
{
    radio->send_cat_mode();
    Fl::remove_timeout(get_message);
    Fl::add_timeout(REPLY_POLL_MS / 1000.0, get_message);
}

void Place_uBITX_Into_CAT_Mode()
{
    std::string notice = "ZORVSETIME";
    notice += "  C O N N E C T I N G \n\n If this window does not disappear in 10 seconds then  E X I T\n\n"
              " If this window reappeared then  E X I T";
    Display_Info(notice);
    Waiting_for_Response = 1;
    // The radio's pause is a timer: the window goes on meanwhile, its clock included.
    Fl::remove_timeout(CAT_Mode_Due);
    Fl::add_timeout(CONNECT_PAUSE_MS / 1000.0, CAT_Mode_Due);
}

Set_Time_Result set_radio_clock(Utc_Clock clock)
{
    // Wait for the next second to begin, then send it at once (the session's waiters do both;
    // this thread blocks meanwhile). A machine too busy to wake in time sends nothing.
    last_time = static_cast<time_t>(clock().sec);
    const SetResult set = radio->set_clock_at_next_second(last_time, clock);
    // A press with no port to send on never waited (written stays zero).
    const bool waited = set.outcome != SetResult::Failed || set.written.sec != 0;
    const std::string priority = waited ? priority_text(set.priority) : "";
    if (!priority.empty())
        last_press_priority = priority;
    if (set.outcome != SetResult::Sent)
        return {false, as_sentence(failure_text(set.failure)), Notice::Stays, priority};
    current_time = set.second;
    last_set_second = set.second;
    loctime = gmtime(&current_time);
    snprintf(time_set, sizeof(time_set), "%s", Set_Clock_Command(current_time).c_str());
    // A radio set from a clock that is not synchronised may be wrong: the user must see it.
    const platform::ClockHealth health = platform::clock_health();
    const bool doubtful = health.state == platform::ClockHealth::NotSynchronised;
    return {true, clock_set_text(set.second, health), doubtful ? Notice::Stays : Notice::HidesItself, priority};
}

// The press once the radio's answer is known: set as usual after an answer; without one the
// clock command still goes out (a radio may take it without answering), and the notice says
// that it may not have been set, and stays.
static void finish_press(bool answered)
{
    press_waiting = false;
    Set_Time_Result result = set_radio_clock();
    if (result.sent && !answered) {
        result.notice = as_sentence(unconfirmed_set_text(radio->port()));
        result.how = Notice::Stays;
    }
    Show_Notice(result.notice, result.how);
    if (result.sent)
        Fl::wait(EVENTS_AFTER_COMMAND_MS / 1000.0);
}

void Set_Time_Button_CB()
{
    // Nothing to set without a port: the port window says why, and takes the radio's port.
    if (progstatus.serial_port == "NONE" || progstatus.serial_port.empty()) {
        open_comms_dialog();
        return;
    }
    const Answer answer = radio->answer_state();
    if (answer == Answer::Answered || answer == Answer::AnsweredLate) {
        finish_press(true);
        return;
    }
    if (press_waiting)
        return; // the press before is still waiting for the radio
    if (!radio->is_open() || answer == Answer::PortGone) {
        // Try again: the port opened afresh, as a connection opens it.
        Reconnect_Chosen_Port();
        if (!radio->is_open()) {
            // It cannot be had now: say why, as things are now (the port window's line says it too).
            Show_Notice(as_sentence(failure_text(radio->failure())), Notice::Stays);
            if (commswin->shown())
                explain_ports();
            return;
        }
        press_waiting = true;
        return; // the reply poll finishes the press
    }
    // Open, but no answer since it was opened: ask again, and wait for the answer.
    press_waiting = true;
    Waiting_for_Response = 1;
    radio->send_cat_mode();
    Fl::remove_timeout(get_message);
    Fl::add_timeout(REPLY_POLL_MS / 1000.0, get_message);
}

void Auto_Set_Time_CB()
{
    if (!auto_set_due || Program_Ending)
        return;
    const Answer answer = radio->answer_state();
    if (answer != Answer::Answered && answer != Answer::AnsweredLate) {
        auto_set_due = false; // gone before it could be set: the next connection asks again
        auto_set_preface.clear();
        return;
    }
    if (platform::clock_health().state == platform::ClockHealth::NotSynchronised)
        return; // a later tick tries again
    auto_set_due = false;
    const Set_Time_Result result = set_radio_clock();
    if (auto_set_preface.empty())
        Show_Notice(result.notice, result.how);
    else
        Show_Notice(auto_set_preface + "\n" + result.notice, Notice::Stays);
    auto_set_preface.clear();
}

void Auto_Set_Chosen_Now(const std::string& said)
{
    auto_set_due = true;
    auto_set_preface = said;
    Auto_Set_Time_CB();
}

int Init_Serial()
{
    return radio->open(progstatus.serial_port).cause == Cause::Ok ? 0 : 1;
}

// The watchdog's expiry: the connecting phase is over, the answer judged.
static void end_connecting(Answer answer)
{
    Waiting_for_Response = 0;
    if (quiet_attempt) {
        quiet_attempt = false;
        // The main window is up already; a radio back on its port is said where the user looks.
        if (answer != Answer::Answered) {
            open_comms_dialog();
        } else if (commswin->shown()) {
            connected_by_itself = true;
            explain_ports();
        } else if (!result_shown) {
            Show_Notice(connected_text(platform::port_behind_name(radio->port())), Notice::HidesItself);
            result_shown = false; // the next connecting notice may replace it
        }
        return;
    }
    if (!result_shown)
        Information_Dismiss_Button_CB();
    if (!Program_Ending)
        mainwin->show();
    Fl::wait(0);
    if (answer != Answer::Answered)
        open_comms_dialog();
}

void get_message(void*)
{
    const Answer before = radio->answer_state();
    const Answer answer = radio->look_for_answer(false);
    bytes_read = answer == Answer::Answered || answer == Answer::AnsweredLate;
    // Re-armed first: the expiry below runs events, and a port picked in them starts afresh.
    if (still_listening(answer))
        Fl::repeat_timeout(REPLY_POLL_MS / 1000.0, get_message);
    if (answer == Answer::Answered && before == Answer::Waiting)
        auto_set_due = auto_set_chosen(radio->port(), AutoSetPlaces{scan_dir, scan_sysroot, scan_udev_data, "", ""});
    if (Waiting_for_Response && answer != Answer::Waiting)
        end_connecting(answer);
    if (press_waiting && answer != Answer::Waiting)
        finish_press(answer == Answer::Answered || answer == Answer::AnsweredLate);
    if (answer == Answer::Answered && before == Answer::Waiting)
        Auto_Set_Time_CB();
    else if (answer == Answer::PortGone && before != Answer::PortGone)
        open_comms_dialog(); // a silent radio's port went away: the window says that instead
}


void select_serial_comm_port()
{
    // Only a port actually chosen is kept: never an empty name.
    const std::string port = sel_comm_port->value();
    if (port.empty())
        return;
    progstatus.set_aside_as.clear(); // said once: the user has chosen
    progstatus.serial_port = port == "NONE" ? port : platform::stable_port_name(port, scan_dir, scan_sysroot, scan_udev_data);
}

void choose_typed_port(const std::string& name)
{
    const std::string path = comport::port_path(name);
    const Failure seen = look_at_port(path);
    using comport::OpenError;
    if (seen.open == OpenError::Missing || seen.open == OpenError::BadPath || seen.open == OpenError::NotAPort) {
        // No port of that name: the choice stays as it was.
        port_explanation->copy_label(label_text(as_sentence(open_error_text(seen.open, path))).c_str());
        return;
    }
    // A present port, listed or not (held, or not among the usual names): it is the choice.
    sel_comm_port->value(path.c_str());
    if (path != sel_comm_port->value()) {
        sel_comm_port->add(path.c_str());
        sel_comm_port->sort();
        sel_comm_port->value(path.c_str());
    }
    select_serial_comm_port();
    init_comm_port();
}

// The names the last scan listed, and when it ran: the list is rebuilt only when they change,
// and scanned at most once a second however many device events come.
static std::vector<std::string> listed_ports;
static std::chrono::steady_clock::time_point last_scan;

void refresh_port_list()
{
    last_scan = std::chrono::steady_clock::now();
    // The port this session holds is ours, and stays listed.
    const std::string ours = radio->is_open() ? platform::port_behind_name(radio->port()) : "";
    ports_found = list_serial_ports(scan_dir, scan_sysroot, ours);
    const std::vector<std::string> names = usable_ports(ports_found);
    if (names != listed_ports) {
        listed_ports = names;
        // The entry shown stays shown; the chosen port, once it is back, is shown again.
        const std::string shown = sel_comm_port->value();
        sel_comm_port->clear();
        sel_comm_port->add("NONE");
        for (const std::string& port : names)
            sel_comm_port->add(port.c_str());
        sel_comm_port->sort();
        sel_comm_port->value(shown.c_str());
        const std::string chosen = platform::port_behind_name(progstatus.serial_port);
        if (std::find(names.begin(), names.end(), chosen) != names.end())
            sel_comm_port->value(chosen.c_str());
    }
    explain_ports();
}

// A rescan asked for by device events: at once, or as soon as a second has passed since the last.
static void rescan_due(void*)
{
    refresh_port_list();
    if (!Waiting_for_Response && !Program_Ending && radio->port_is_back(progstatus.serial_port))
        Reconnect_Chosen_Port();
}

void Ports_Changed()
{
    const auto since = std::chrono::steady_clock::now() - last_scan;
    const double wait = std::max(0.0, 1.0 - std::chrono::duration<double>(since).count());
    Fl::remove_timeout(rescan_due);
    Fl::add_timeout(wait, rescan_due);
}

static void port_events_ready(FL_SOCKET, void* events)
{
    static_cast<platform::PortEvents*>(events)->take();
}

void watch_port_events(platform::PortEvents& events)
{
    if (events.descriptor() >= 0)
        Fl::add_fd(events.descriptor(), FL_READ, port_events_ready, &events);
}

void init_port_combos(const std::string& dir, const std::string& sysroot, const std::string& udev_data)
{
    scan_dir = dir;
    scan_sysroot = sysroot;
    scan_udev_data = udev_data;
    listed_ports = {"(a scan)"}; // so that the list is built afresh
    refresh_port_list();
}

void init_port_combos()
{
    init_port_combos(platform::serial_port_folder(), platform::serial_port_sysroot(), platform::udev_data_folder());
}

void explain_ports()
{
    // A port that opened, but with no radio to be heard on it: the session's sentence says why,
    // naming the port as the list above shows it (a stable name may not fit the line).
    Failure failure = radio->failure();
    const bool unheard = cause_row(failure.cause).kind == CauseKind::NotHeard;
    failure.port = platform::port_behind_name(failure.port);
    std::string text =
        unheard ? as_sentence(failure_text(failure))
                : port_window_text(ports_found, platform::port_behind_name(progstatus.serial_port), failure);
    const Answer answer = radio->answer_state();
    if (connected_by_itself && (answer == Answer::Answered || answer == Answer::AnsweredLate))
        text = connected_text(platform::port_behind_name(radio->port()));
    // A damaged settings file set aside at start-up is said until a port is chosen.
    if (!progstatus.set_aside_as.empty() && progstatus.serial_port == "NONE")
        text = as_sentence(settings_set_aside_text(progstatus.set_aside_as));
    // The same words again are not drawn again: the list is looked at every second.
    const std::string label = label_text(text);
    if (!port_explanation->label() || label != port_explanation->label())
        port_explanation->copy_label(label.c_str());
}

void open_comms_dialog()
{
    if (Program_Ending)
        return;
    refresh_port_list();
    commswin->show();
}

void close_comms_dialog()
{
    commswin->hide();
}
