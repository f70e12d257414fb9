// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/window_controller.h"

// Before the toolkit's headers, whose window-system macros (Status) it would meet.
#include "cli/auto_set.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "platform/platform.h"
#include "radio/messages.h"
#include "radio/ubitx_comm.h"
#include "settings/ubitx_status.h"

namespace {

WindowController* attached = nullptr;

bool answered(Answer a)
{
    return a == Answer::Answered || a == Answer::AnsweredLate;
}

} // namespace

void attach_controller(WindowController& controller)
{
    attached = &controller;
}

WindowController& window_controller()
{
    return *attached;
}

static const Fl_Menu_Item* popup(const Fl_Menu_Item* items, int x, int y)
{
    return items->popup(x, y);
}

WindowController::WindowController(RadioSession& session) : pick_from_menu(popup), radio(session) {}

WindowController::~WindowController() = default;

AutoSetPlaces& WindowController::menu_places()
{
    if (!places)
        places = std::make_unique<AutoSetPlaces>(auto_set_places());
    return *places;
}

WindowController::State WindowController::state() const
{
    if (pausing)
        return State::Connecting;
    if (judging)
        return State::WaitingForAnswer;
    const Answer answer = radio.answer_state();
    if (answered(answer))
        return State::Answered;
    if (progstatus.serial_port == "NONE" || progstatus.serial_port.empty())
        return State::NoPort;
    if (answer == Answer::NotConnected || answer == Answer::PortGone)
        return State::PortAway;
    return State::Silent;
}

void WindowController::reset()
{
    pausing = judging = quiet_attempt = pressing = auto_set_due = false;
    connected_by_itself = result_shown = false;
    every_minutes = 0;
    Fl::remove_timeout(Every_Due);
    auto_set_preface.clear();
    publish();
}

void WindowController::publish()
{
    Waiting_for_Response = judging ? 1 : 0;
    bytes_read = answered(radio.answer_state()) ? 1 : 0;
}

void WindowController::handle(Event event)
{
    switch (event) {
    case Event::PortChosen:
        pressing = false; // a new choice: a press before it was for the old one
        begin_attempt(false);
        break;
    case Event::PortBack:
        connect_if_back();
        break;
    case Event::PauseOver:
        pause_over();
        break;
    case Event::ReplyPoll:
        reply_poll();
        break;
    case Event::Tick:
        tick();
        break;
    case Event::Press:
        press();
        break;
    case Event::PlugInSetChosen:
        auto_set_due = true;
        set_plug_in_radio();
        break;
    case Event::EveryDue:
        every_due();
        break;
    }
    publish();
}

void WindowController::plug_in_set_chosen(const std::string& said)
{
    auto_set_preface = said;
    handle(Event::PlugInSetChosen);
}

// A connection attempt: the port opened afresh and the radio asked again. One the user chose
// shows the connecting notice and takes the port window down; one the window makes by itself
// (the chosen port is back, or a press found it away) goes on behind the main window.
void WindowController::begin_attempt(bool by_itself)
{
    Fl::remove_timeout(get_message);
    if (!by_itself)
        close_comms_dialog();
    // Each attempt is judged by its own answer, never by an earlier port's.
    auto_set_due = false;
    every_minutes = 0;
    Fl::remove_timeout(Every_Due);
    auto_set_preface.clear();
    quiet_attempt = by_itself;
    connected_by_itself = false;
    Init_Serial();
    publish();
    if (!by_itself) {
        Place_uBITX_Into_CAT_Mode();
        return;
    }
    enter_connecting();
    if (commswin->shown())
        explain_ports();
}

void WindowController::enter_connecting()
{
    pausing = judging = true;
    publish();
    // The radio's pause is a timer: the window goes on meanwhile, its clock included.
    Fl::remove_timeout(CAT_Mode_Due);
    Fl::add_timeout(radio.protocol().connect_pause_ms / 1000.0, CAT_Mode_Due);
}

void WindowController::connect_if_back()
{
    if (!judging && !Program_Ending && radio.port_is_back(progstatus.serial_port))
        begin_attempt(true);
}

void WindowController::pause_over()
{
    pausing = false;
    radio.send_cat_mode();
    Fl::remove_timeout(get_message);
    Fl::add_timeout(REPLY_POLL_MS / 1000.0, get_message);
}

void WindowController::reply_poll()
{
    const Answer before = radio.answer_state();
    const Answer answer = radio.look_for_answer(false);
    publish();
    // Re-armed first: the expiry below runs events, and a port picked in them starts afresh.
    if (still_listening(answer))
        Fl::repeat_timeout(REPLY_POLL_MS / 1000.0, get_message);
    const bool just_answered = answer == Answer::Answered && before == Answer::Waiting;
    if (just_answered) {
        auto_set_due = auto_set_chosen(radio.port(), AutoSetPlaces{ports.dir, ports.sysroot, ports.udev_data, "", ""});
        const AutoSetChoice choice = auto_set_due ? auto_set_choice(radio.port(), menu_places())
                                                  : AutoSetChoice{AutoSetChoice::NotChosen, ""};
        every_minutes = choice.state == AutoSetChoice::Chosen ? choice.every : 0;
        // One rule with the watcher, which may have set it moments ago (it lets go of the port
        // as soon as it has): then the next set is --every minutes after that one. A radio
        // plugged in again after the window's own set is set again.
        if (auto_set_due && !auto_set_due_now(auto_set_last_set(true), every_minutes, time(nullptr), true)) {
            auto_set_due = false;
            arm_every();
        }
    }
    if (judging && answer != Answer::Waiting)
        end_connecting(answer);
    if (pressing && answer != Answer::Waiting)
        finish_press(answered(answer));
    if (just_answered)
        set_plug_in_radio();
    else if (answer == Answer::PortGone && before != Answer::PortGone)
        open_comms_dialog(); // a silent radio's port went away: the window says that instead
}

// The watchdog's expiry: the connecting phase is over, the answer judged.
void WindowController::end_connecting(Answer answer)
{
    judging = false;
    publish();
    if (quiet_attempt) {
        quiet_attempt = false;
        // The main window is up already; a radio back on its port is said where the user looks.
        if (answer != Answer::Answered) {
            open_comms_dialog();
        } else if (commswin->shown()) {
            connected_by_itself = true;
            explain_ports();
        } else if (!result_shown) {
            Show_Notice(connected_text(platform::port_behind_name(radio.port())), Notice::HidesItself);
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

void WindowController::tick()
{
    // A radio that answered may be unplugged at any time: look each tick, and say so at once.
    const Answer before = radio.answer_state();
    if (radio.watch_port() == Answer::PortGone && before != Answer::PortGone)
        open_comms_dialog();
    // A plug-in set's radio waits for a synchronised clock, as the service does.
    set_plug_in_radio();
    // A list kept fresh while it is in view, or while the chosen port is away: containers, a
    // test's private /dev and Wine send no device events. The chosen port missing, gone or
    // held: connect again once it is back and free.
    const bool away =
        progstatus.serial_port != "NONE" && (!radio.is_open() || radio.answer_state() == Answer::PortGone);
    if (commswin->shown() || away)
        refresh_port_list();
    connect_if_back();
}

void WindowController::press()
{
    // Nothing to set without a port: the port window says why, and takes the radio's port.
    if (progstatus.serial_port == "NONE" || progstatus.serial_port.empty()) {
        open_comms_dialog();
        return;
    }
    const Answer answer = radio.answer_state();
    if (answered(answer)) {
        finish_press(true);
        return;
    }
    if (pressing)
        return; // the press before is still waiting for the radio
    if (!radio.is_open() || answer == Answer::PortGone) {
        // Try again: the port opened afresh, as a connection opens it.
        begin_attempt(true);
        if (!radio.is_open()) {
            // It cannot be had now: say why, as things are now (the port window's line says it too).
            Show_Notice(as_sentence(failure_text(radio.failure())), Notice::Stays);
            if (commswin->shown())
                explain_ports();
            return;
        }
        pressing = true;
        return; // the reply poll finishes the press
    }
    // Open, but no answer since it was opened: ask again, and wait for the answer.
    pressing = true;
    judging = true;
    radio.send_cat_mode();
    Fl::remove_timeout(get_message);
    Fl::add_timeout(REPLY_POLL_MS / 1000.0, get_message);
}

// The press once the radio's answer is known: set as usual after an answer; without one the
// clock command still goes out (a radio may take it without answering), and the notice says
// that it may not have been set, and stays.
void WindowController::finish_press(bool answered)
{
    pressing = false;
    Set_Time_Result result = set_radio_clock();
    if (result.sent && !answered) {
        result.notice = as_sentence(unconfirmed_set_text(radio.port()));
        result.how = Notice::Stays;
    }
    Show_Notice(result.notice, result.how);
    // A press sets the plug-in set's radio too: --every counts from it.
    if (result.sent && every_minutes > 0) {
        auto_set_record_set(time(nullptr), false);
        arm_every();
    }
    if (result.sent)
        Fl::wait(EVENTS_AFTER_COMMAND_MS / 1000.0);
}

// The plug-in set's part: once the radio on an adapter chosen for it has answered, its clock
// is set as "Set Time" does, with its notice, once the system clock is synchronised.
void WindowController::set_plug_in_radio()
{
    if (!auto_set_due || Program_Ending)
        return;
    if (!answered(radio.answer_state())) {
        auto_set_due = false; // gone before it could be set: the next connection asks again
        auto_set_preface.clear();
        return;
    }
    if (platform::clock_health().state == platform::ClockHealth::NotSynchronised)
        return; // a later tick tries again
    auto_set_due = false;
    const Set_Time_Result result = set_radio_clock();
    if (result.sent) {
        auto_set_record_set(time(nullptr), false);
        arm_every();
    }
    if (auto_set_preface.empty())
        Show_Notice(result.notice, result.how);
    else
        Show_Notice(auto_set_preface + "\n" + result.notice, Notice::Stays);
    auto_set_preface.clear();
}

// The last set of the radio the window holds: its own, or the watcher's where it keeps a record.
time_t WindowController::last_set() const
{
    const time_t recorded = auto_set_last_set(true);
    return recorded > last_set_second ? recorded : last_set_second;
}

// The next --every set, that many minutes after the last one.
void WindowController::arm_every()
{
    Fl::remove_timeout(Every_Due);
    if (every_minutes <= 0)
        return;
    const time_t last = last_set();
    const double left = last ? double(last + time_t(every_minutes) * 60 - time(nullptr)) : every_minutes * 60.0;
    Fl::add_timeout(left > 1 ? left : 1, Every_Due);
}

// While the window holds the plug-in set's radio, it sets it every --every minutes, as the
// watcher or the timer would without it; --every read again each time, as --auto-set status
// reads it, so a change (or off) counts from the next one.
void WindowController::every_due()
{
    if (!answered(radio.answer_state()) || Program_Ending)
        return; // the next connection asks again
    const AutoSetChoice choice = auto_set_choice(radio.port(), menu_places());
    every_minutes = choice.state == AutoSetChoice::Chosen ? choice.every : 0;
    if (every_minutes <= 0)
        return;
    if (!auto_set_due_now(last_set(), every_minutes, time(nullptr), false)) {
        arm_every();
        return;
    }
    auto_set_due = true;
    set_plug_in_radio(); // once the system clock is synchronised, as ever; then the next is armed
}
