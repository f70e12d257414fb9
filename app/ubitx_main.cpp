// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ubitx_main.h"

// Before the toolkit's headers, whose window-system macros (Status) it would meet.
#include "cli/auto_set.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "app/ubitx_ui.h"
#include "app/window_controller.h"
#include "app/window_icons.h"
#include "platform/language.h"
#include "platform/platform.h"
#include "radio/messages.h"
#include "radio/port_scan.h"
#include "radio/session.h"
#include "radio/ubitx_comm.h"
#include "settings/ubitx_status.h"
#include "text/catalogue.h"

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

bool Program_Ending = false;

RadioSession& radio_session()
{
    return window_controller().session();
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
    snprintf(title, sizeof(title), "%s", say(Text::MainTitle, {{"version", ZORVSETIME_VERSION}}).c_str());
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
        strftime(time_set, 40, label(Text::ClockFormat), loctime);
        Time_Display->value(time_set);
        last_time = current_time;
    }

    WindowController& control = window_controller();
    control.handle(WindowController::Event::Tick);
    const RadioSession& radio = control.session();

    // Hovering over the clock tells whether this computer's time is worth copying, how the
    // radio is connected and how to reach the port window. One buffer for good: a tooltip
    // on screen keeps pointing at it.
    static char clock_tip[900];
    const std::string priority =
        control.last_press_priority.empty()
            ? ""
            : say(Text::TooltipLastPress, {{"priority", control.last_press_priority}}) + "\n";
    snprintf(clock_tip, sizeof(clock_tip), "%s\n%s\n%s%s", clock_health_text(platform::clock_health()).c_str(),
             label_text(last_set_text(connection_text(progstatus.serial_port, radio.answer_state(), radio.failure()),
                                      control.last_set_second))
                 .c_str(),
             label_text(priority).c_str(),
             say(Text::TooltipMenuHint, {{"key", std::string(1, char(toupper(PORT_WINDOW_KEY)))}}).c_str());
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
    window_controller().result_shown = false;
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(NOTICE_DRAWN_MS);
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
    window_controller().result_shown = true;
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

// Where a line may break in `text` before the character at `at` (after `prev`): at a space,
// which the break takes, or between two characters of a script written without spaces
// (Chinese, Japanese), except before a closing mark or after an opening one.
static bool is_wide(unsigned c)
{
    return (c >= 0x2e80 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xff00 && c <= 0xffef);
}
static bool never_starts_line(unsigned c)
{
    static const char32_t closing[] = U"\u3001\u3002\uff0c\uff0e\uff1a\uff1b\uff1f\uff01\uff09\u300d\u300f"
                                      U"\u3011\u3015\u3009\u300b\u30fc\u2026\u30fb)]}.,:;!?";
    for (const char32_t* p = closing; *p; ++p)
        if (*p == c)
            return true;
    return false;
}
static bool never_ends_line(unsigned c)
{
    static const char32_t opening[] = U"\uff08\u300c\u300e\u3010\u3014\u3008\u300a([{";
    for (const char32_t* p = opening; *p; ++p)
        if (*p == c)
            return true;
    return false;
}

// One paragraph (no line break in it) in lines of at most `width` pixels.
static std::string wrapped_paragraph(const std::string& text, int width)
{
    const char* const s = text.c_str();
    const char* const end = s + text.size();
    std::string out;
    size_t line = 0;                      // where the line being filled begins
    size_t can_break = std::string::npos; // the last place it may break, after `line`
    unsigned prev = ' ';
    for (size_t at = 0; at < text.size();) {
        int len = 1;
        const unsigned c = fl_utf8decode(s + at, end, &len);
        if (len < 1)
            len = 1;
        if (c == ' ') {
            can_break = at; // a space may stand past the edge: the break takes it
        } else {
            if (at > line && prev != ' ' && (is_wide(c) || is_wide(prev)) && !never_starts_line(c) &&
                !never_ends_line(prev))
                can_break = at;
            if (fl_width(s + line, int(at + size_t(len) - line)) > width && at > line) {
                const bool at_space = can_break != std::string::npos && can_break > line;
                size_t cut = at_space ? can_break : at; // a word longer than the line is cut
                out.append(s + line, cut - line);
                out += '\n';
                while (cut < text.size() && s[cut] == ' ')
                    ++cut;
                line = cut;
                can_break = std::string::npos;
                continue; // the same character again, on the new line
            }
        }
        prev = c;
        at += size_t(len);
    }
    out.append(s + line, text.size() - line);
    return out;
}

std::string wrapped(const std::string& text, int width)
{
    std::string out;
    for (size_t start = 0;;) {
        const size_t nl = text.find('\n', start);
        out += wrapped_paragraph(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start), width);
        if (nl == std::string::npos)
            return out;
        out += '\n';
        start = nl + 1;
    }
}

void translate_dialog_buttons()
{
    fl_ok = platform::translated("dialog button", "OK");
    fl_cancel = platform::translated("dialog button", "Cancel");
    fl_yes = platform::translated("dialog button", "Yes");
    fl_no = platform::translated("dialog button", "No");
    fl_close = platform::translated("dialog button", "Close");
}

void Show_Failure(const std::string& why)
{
    report_failure(std::cerr, why);
    fl_message_title(label(Text::FailureTitle));
    // The toolkit's message window is as wide as its longest line: about 60 English letters.
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    fl_alert("%s", label_text(wrapped(as_sentence(why), FAILURE_LINE_PX)).c_str());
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

using Event = WindowController::Event;

void init_comm_port()
{
    window_controller().handle(Event::PortChosen);
}

void CAT_Mode_Due(void*)
{
    window_controller().handle(Event::PauseOver);
}

void Every_Due(void*)
{
    window_controller().handle(Event::EveryDue);
}

void Place_uBITX_Into_CAT_Mode()
{
    Display_Info(say(Text::ConnectingNotice));
    window_controller().enter_connecting();
}

Set_Time_Result set_radio_clock(Utc_Clock clock)
{
    // Wait for the next second to begin, then send it at once (the session's waiters do both;
    // this thread blocks meanwhile). A machine too busy to wake in time sends nothing.
    last_time = static_cast<time_t>(clock().sec);
    WindowController& control = window_controller();
    const SetResult set = control.session().set_clock_at_next_second(last_time, clock);
    // A press with no port to send on never waited (written stays zero).
    const bool waited = set.outcome != SetResult::Failed || set.written.sec != 0;
    const std::string priority = waited ? priority_text(set.priority) : "";
    if (!priority.empty())
        control.last_press_priority = priority;
    if (set.outcome != SetResult::Sent)
        return {false, as_sentence(failure_text(set.failure)), Notice::Stays, priority};
    current_time = set.second;
    control.last_set_second = set.second;
    loctime = gmtime(&current_time);
    snprintf(time_set, sizeof(time_set), "%s", control.session().protocol().clock_command(current_time).c_str());
    // A radio set from a clock that is not synchronised may be wrong: the user must see it.
    const platform::ClockHealth health = platform::clock_health();
    const bool doubtful = health.state == platform::ClockHealth::NotSynchronised;
    return {true, clock_set_text(set.second, health), doubtful ? Notice::Stays : Notice::HidesItself, priority};
}

void Set_Time_Button_CB()
{
    window_controller().handle(Event::Press);
}

void Auto_Set_Chosen_Now(const std::string& said)
{
    window_controller().plug_in_set_chosen(said);
}

int Init_Serial()
{
    return radio_session().open(progstatus.serial_port).cause == Cause::Ok ? 0 : 1;
}

void get_message(void*)
{
    window_controller().handle(Event::ReplyPoll);
}

void select_serial_comm_port()
{
    // Only a port actually chosen is kept: never an empty name.
    const std::string port = sel_comm_port->value();
    if (port.empty())
        return;
    progstatus.set_aside_as.clear(); // said once: the user has chosen
    const WindowController::PortList& ports = window_controller().ports;
    progstatus.serial_port =
        port == "NONE" ? port : platform::stable_port_name(port, ports.dir, ports.sysroot, ports.udev_data);
}

void choose_typed_port(const std::string& name)
{
    const std::string path = comport::port_name(name);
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

void refresh_port_list()
{
    WindowController::PortList& ports = window_controller().ports;
    const RadioSession& radio = radio_session();
    ports.last_scan = std::chrono::steady_clock::now();
    // The port this session holds is ours, and stays listed.
    const std::string ours = radio.is_open() ? platform::port_behind_name(radio.port()) : "";
    ports.found = list_serial_ports(ports.dir, ports.sysroot, ours);
    const std::vector<std::string> names = usable_ports(ports.found);
    if (names != ports.listed) {
        ports.listed = names;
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
    window_controller().handle(Event::PortBack);
}

void Ports_Changed()
{
    const auto since = std::chrono::steady_clock::now() - window_controller().ports.last_scan;
    const double wait = std::max(0.0, RESCAN_MS / 1000.0 - std::chrono::duration<double>(since).count());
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
    WindowController::PortList& ports = window_controller().ports;
    ports.dir = dir;
    ports.sysroot = sysroot;
    ports.udev_data = udev_data;
    ports.listed = {"(a scan)"}; // so that the list is built afresh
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
    const WindowController& control = window_controller();
    const RadioSession& radio = control.session();
    Failure failure = radio.failure();
    const bool unheard = cause_row(failure.cause).kind == CauseKind::NotHeard;
    failure.port = platform::port_behind_name(failure.port);
    std::string text =
        unheard ? as_sentence(failure_text(failure))
                : port_window_text(control.ports.found, platform::port_behind_name(progstatus.serial_port), failure);
    const Answer answer = radio.answer_state();
    if (control.connected_by_itself && (answer == Answer::Answered || answer == Answer::AnsweredLate))
        text = connected_text(platform::port_behind_name(radio.port()));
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
