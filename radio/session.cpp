// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/session.h"

#include <chrono>

#include "radio/ubitx_comm.h"

namespace {

using Clock = std::chrono::steady_clock;

// The one session: the program talks to one radio at a time, over the one `serial`.
struct Session {
    std::string port;
    Answer answer = Answer::NotConnected;
    Failure not_open{Cause::NoPort, "", comport::OpenError::Ok, 0, {}}; // why no port is open
    Clock::time_point command_at;
} session;

// A failure of the session's port.
Failure because(Cause cause)
{
    Failure f;
    f.cause = cause;
    f.port = session.port;
    return f;
}

} // namespace

bool still_listening(Answer a)
{
    return a == Answer::Waiting || a == Answer::Silent;
}

Failure open_session(const std::string& port)
{
    session = Session{};
    // Every sentence names the device as it was tried.
    session.port = comport::port_path(port);
    // "NONE" lets go of the port: no more commands to it, and other programs may have it.
    if (port == "NONE" || port.empty()) {
        Close_Serial();
        return session.not_open;
    }
    if (open_radio_port(port) != 0) {
        Failure& f = session.not_open = because(Cause::CannotOpen);
        f.open = serial.LastOpenError();
        f.os_error = serial.LastOpenOsError();
        if (f.open == comport::OpenError::Busy)
            f.holders = platform::port_holders(session.port);
        return f;
    }
    session.answer = Answer::NotAsked;
    return Failure{};
}

Failure look_at_port(const std::string& port)
{
    Failure f;
    f.port = comport::port_path(port);
    f.open = comport::check_port(port, &f.os_error);
    if (f.open == comport::OpenError::Ok) {
        // Held by a lock, as ours are: a program that merely has it open would not stop us.
        f.holders = platform::port_holders(f.port);
        if (!f.holders.empty() && f.holders.front().locks)
            f.open = comport::OpenError::Busy;
        else
            f.holders.clear();
    }
    f.cause = f.open == comport::OpenError::Ok ? Cause::Ok : Cause::CannotOpen;
    return f;
}

void close_session()
{
    Close_Serial();
    session = Session{};
}

Answer enter_cat_mode()
{
    // The pause comes whether or not a port is open, so that every attempt looks the same.
    platform::sleep_ms(CONNECT_PAUSE_MS);
    if (!serial.IsOpen())
        return session.answer = Answer::NotConnected;
    if (!Send_RT_Serial_Data_Now(CAT_Mode_Command))
        return session.answer = Answer::Unwritable;
    session.command_at = Clock::now();
    return session.answer = Answer::Waiting;
}

Answer look_for_answer()
{
    if (!still_listening(session.answer))
        return session.answer;
    // Read before judging the time: a byte that was waiting at the deadline is on time.
    char reply;
    if (serial.ReadBuffer(&reply, 1) == 1)
        return session.answer = session.answer == Answer::Waiting ? Answer::Answered : Answer::AnsweredLate;
    if (serial.ReadFailed() || !serial.IsOpen())
        return session.answer = Answer::PortGone;
    if (session.answer == Answer::Waiting && Clock::now() - session.command_at >= std::chrono::milliseconds(ANSWER_MS))
        session.answer = Answer::Silent;
    return session.answer;
}

Answer wait_for_answer()
{
    while (session.answer == Answer::Waiting) {
        const auto start = Clock::now();
        look_for_answer();
        // A read that returns with nothing well before its time-out: don't spin on it.
        if (session.answer == Answer::Waiting && Clock::now() - start < std::chrono::milliseconds(READ_TIMEOUT_MS / 2))
            platform::sleep_ms(READ_TIMEOUT_MS);
    }
    return session.answer;
}

Answer watch_port()
{
    // Asked without reading: a read would hold the window's thread for its time-out every tick.
    if ((session.answer == Answer::Answered || session.answer == Answer::AnsweredLate) &&
        (!serial.IsOpen() || serial.HungUp()))
        session.answer = Answer::PortGone;
    if (session.answer == Answer::PortGone && serial.IsOpen())
        Close_Serial();
    return session.answer;
}

Answer answer_state()
{
    return session.answer;
}

Failure session_failure()
{
    switch (session.answer) {
    case Answer::NotConnected:
        return session.not_open;
    case Answer::Unwritable:
        return because(Cause::Unwritable);
    case Answer::Silent:
        return because(Cause::Silent);
    case Answer::PortGone:
        return because(Cause::PortGone);
    case Answer::NotAsked:
    case Answer::Waiting:
    case Answer::Answered:
    case Answer::AnsweredLate:
        break;
    }
    return Failure{};
}

SetResult set_clock_at_next_second(time_t current, Utc_Clock clock)
{
    if (!serial.IsOpen() || session.answer == Answer::PortGone) {
        // Nothing could go out: say so at once rather than after waiting for the second.
        const Failure gone = session_failure();
        const Failure why = gone.cause == Cause::PortGone ? gone : session.not_open;
        return SetResult{SetResult::Failed, current, platform::UtcTime{0, 0}, why};
    }
    // A scripted clock (a test's) is read in order, by the calling thread alone, as it is.
    const OnTheSecond sent = send_on_the_second(
        current, [](time_t second) { return Send_RT_Serial_Data_Now(Set_Clock_Command(second)); }, clock,
        clock != platform::utc_time ? Waiters::CallerAsItIs : Waiters::Prompt);
    switch (sent.result) {
    case OnTheSecond::Sent:
        return SetResult{SetResult::Sent, sent.second, sent.done, Failure{}, sent.priority};
    case OnTheSecond::Failed:
        return SetResult{SetResult::Failed, sent.second, sent.done, because(Cause::Unwritable), sent.priority};
    case OnTheSecond::Late:
        break;
    }
    return SetResult{SetResult::Late, sent.second, platform::UtcTime{0, 0}, because(Cause::TooBusy), sent.priority};
}
