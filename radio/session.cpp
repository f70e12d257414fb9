// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/session.h"

#include "radio/ubitx_comm.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whose a busy port is, when it is this program's other front end's.
Failure::Holder claimed_by(const std::string& path)
{
    if (platform::port_claimed(path, platform::PortRole::Window))
        return Failure::Window;
    if (platform::port_claimed(path, platform::PortRole::SetTime))
        return Failure::SetTime;
    return Failure::Other;
}

} // namespace

bool still_listening(Answer a)
{
    return a == Answer::Waiting || a == Answer::Silent;
}

Failure look_at_port(const std::string& port)
{
    Failure f;
    f.port = comport::port_path(port);
    f.open = comport::check_port(port, &f.os_error);
    if (f.open == comport::OpenError::Ok) {
        // Held by a lock, as ours are: a program that merely has it open would not stop us.
        f.holders = platform::port_lockers(f.port);
        if (!f.holders.empty())
            f.open = comport::OpenError::Busy;
        // Where the system keeps its holders to itself (Windows, a service's own /proc), the
        // other front end's mark still says who has it.
        f.holder = claimed_by(f.port);
        if (f.holder != Failure::Other)
            f.open = comport::OpenError::Busy;
    }
    f.cause = f.open == comport::OpenError::Ok ? Cause::Ok : Cause::CannotOpen;
    return f;
}

RadioSession::RadioSession(platform::PortRole role, const RadioProtocol& protocol) : role(role), protocol_(protocol) {}

RadioSession::~RadioSession()
{
    close();
}

Failure RadioSession::because(Cause cause) const
{
    Failure f;
    f.cause = cause;
    f.port = port_;
    if (cause == Cause::Unwritable || cause == Cause::PortGone)
        f.os_error = transfer_error;
    return f;
}

Failure RadioSession::open(const std::string& port)
{
    claim = platform::PortClaim{};
    answer = Answer::NotConnected;
    seen_away = false;
    transfer_error = 0;
    opened_at = Clock::now();
    // Every sentence names the device as it was tried.
    port_ = comport::port_path(port);
    node_at_open = platform::device_node_id(port_);
    not_open = Failure{Cause::NoPort, port_, comport::OpenError::Ok, 0, {}};
    // "NONE" lets go of the port: no more commands to it, and other programs may have it.
    if (port == "NONE" || port.empty()) {
        Close_Serial(serial);
        return not_open;
    }
    if (!open_radio_port(serial, port, protocol_)) {
        Failure& f = not_open = because(Cause::CannotOpen);
        f.open = serial.LastOpenError();
        f.os_error = serial.LastOpenOsError();
        if (f.open == comport::OpenError::Busy) {
            f.holders = platform::port_holders(port_);
            f.holder = claimed_by(port_);
        }
        return f;
    }
    claim = platform::claim_port(port_, role);
    answer = Answer::NotAsked;
    return Failure{};
}

void RadioSession::close()
{
    Close_Serial(serial);
    claim = platform::PortClaim{};
    answer = Answer::NotConnected;
    not_open = Failure{Cause::NoPort, port_, comport::OpenError::Ok, 0, {}};
}

Answer RadioSession::enter_cat_mode()
{
    // The pause comes whether or not a port is open, so that every attempt looks the same.
    platform::sleep_ms(protocol_.connect_pause_ms);
    return send_cat_mode();
}

Answer RadioSession::send_cat_mode()
{
    if (!serial.IsOpen())
        return answer = Answer::NotConnected;
    if (!Send_RT_Serial_Data_Now(serial, protocol_.cat_mode_command)) {
        transfer_error = serial.LastResult().os_error;
        return answer = Answer::Unwritable;
    }
    command_at = Clock::now();
    return answer = Answer::Waiting;
}

Answer RadioSession::look_for_answer(bool wait)
{
    if (!still_listening(answer))
        return answer;
    // Read before judging the time: a byte that was waiting at the deadline is on time.
    char reply;
    if ((wait ? serial.ReadBuffer(&reply, 1) : serial.ReadNow(&reply, 1)) == 1)
        return answer = answer == Answer::Waiting ? Answer::Answered : Answer::AnsweredLate;
    if (serial.ReadFailed() || !serial.IsOpen()) {
        transfer_error = serial.ReadFailed() ? serial.LastResult().os_error : 0;
        return answer = Answer::PortGone;
    }
    if (answer == Answer::Waiting && Clock::now() - command_at >= std::chrono::milliseconds(protocol_.answer_ms))
        answer = Answer::Silent;
    return answer;
}

Answer RadioSession::wait_for_answer()
{
    while (answer == Answer::Waiting) {
        const auto start = Clock::now();
        look_for_answer();
        // A read that returns with nothing well before its time-out: don't spin on it.
        if (answer == Answer::Waiting && Clock::now() - start < std::chrono::milliseconds(READ_TIMEOUT_MS / 2))
            platform::sleep_ms(READ_TIMEOUT_MS);
    }
    return answer;
}

Answer RadioSession::watch_port()
{
    // Asked without reading: a read would hold the window's thread for its time-out every tick.
    if ((answer == Answer::Answered || answer == Answer::AnsweredLate) && (!serial.IsOpen() || serial.HungUp())) {
        transfer_error = 0; // a hang-up has no error number
        answer = Answer::PortGone;
    }
    if (answer == Answer::PortGone && serial.IsOpen()) {
        Close_Serial(serial);
        claim = platform::PortClaim{};
    }
    return answer;
}

Failure RadioSession::failure() const
{
    switch (answer) {
    case Answer::NotConnected:
        return not_open;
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

bool RadioSession::port_is_back(const std::string& port)
{
    if (port == "NONE" || port.empty() || (serial.IsOpen() && answer != Answer::PortGone))
        return false;
    const Failure now = look_at_port(port);
    if (now.cause != Cause::Ok) {
        seen_away = seen_away || now.open == comport::OpenError::Missing;
        return false;
    }
    if (Clock::now() - opened_at < std::chrono::milliseconds(RECONNECT_MS))
        return false;
    // A port this session never tried, or tried under another name: a new choice.
    if (comport::port_path(port) != port_)
        return true;
    // Held where the holder shows: it has let go now.
    if (answer == Answer::NotConnected && not_open.open == comport::OpenError::Busy &&
        (!not_open.holders.empty() || not_open.holder != Failure::Other))
        return true;
    // Anything else (missing, hung up, held by a program that does not show, refused) once
    // it has been away and come back, or its node was made anew: a node that stays and
    // fails is never opened in a loop.
    const std::string node = platform::device_node_id(port_);
    return seen_away || (!node.empty() && node != node_at_open);
}

SetResult RadioSession::set_clock_at_next_second(time_t current, Utc_Clock clock)
{
    if (!serial.IsOpen() || answer == Answer::PortGone) {
        // Nothing could go out: say so at once rather than after waiting for the second.
        const Failure gone = failure();
        const Failure why = gone.cause == Cause::PortGone ? gone : not_open;
        return SetResult{SetResult::Failed, current, platform::UtcTime{0, 0}, why};
    }
    // A scripted clock (a test's) is read in order, by the calling thread alone, as it is.
    const OnTheSecond sent = send_on_the_second(
        current, [this](time_t second) { return Send_RT_Serial_Data_Now(serial, protocol_.clock_command(second)); }, clock,
        clock != platform::utc_time ? Waiters::CallerAsItIs : Waiters::Prompt);
    switch (sent.result) {
    case OnTheSecond::Sent:
        return SetResult{SetResult::Sent, sent.second, sent.done, Failure{}, sent.priority};
    case OnTheSecond::Failed:
        transfer_error = serial.LastResult().os_error;
        return SetResult{SetResult::Failed, sent.second, sent.done, because(Cause::Unwritable), sent.priority};
    case OnTheSecond::Late:
        break;
    }
    return SetResult{SetResult::Late, sent.second, platform::UtcTime{0, 0}, because(Cause::TooBusy), sent.priority};
}
