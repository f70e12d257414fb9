// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One radio session, the same for the window and the command line: the port opened with
// the radio's line settings, the pause, the CAT-mode command, the radio's answer judged
// ANSWER_MS after that command, and the clock command sent as the next second begins.
// The session owns its port: each front end has one, and nothing else holds a port.
// The command line pauses and waits in the session (enter_cat_mode, wait_for_answer); the
// window waits in its own timers and asks the session, which then never blocks it.
#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "radio/causes.h"
#include "radio/on_the_second.h"
#include "radio/ubitx_comm.h"
#include "serial/comport.h"
#include "serial/serial.h"


// A cause with what the sentence needs: the port's path as it was tried, the system's error
// number where it gave one (a port that could not be opened, a write or a read that
// failed), and for a port that could not be opened, why, and who holds a busy port where
// the system shows that.
struct Failure {
    Cause cause = Cause::Ok;
    std::string port;
    comport::OpenError open = comport::OpenError::Ok;
    int os_error = 0;
    std::vector<platform::PortHolder> holders = {};
    // A busy port that this program's other front end has: whose it is.
    enum Holder { Other, Window, SetTime };
    Holder holder = Other;
};

// Where the session is with the radio's answer to the CAT-mode command.
enum class Answer {
    NotConnected, // no port is open: none chosen, or it could not be opened
    NotAsked,     // the port is open; the CAT-mode command has not been sent
    Unwritable,   // the command could not be written
    Waiting,      // the command is out, nothing has come back, ANSWER_MS have not passed
    Answered,     // a byte came back within ANSWER_MS
    Silent,       // nothing came back within ANSWER_MS
    AnsweredLate, // a byte came back after the session had judged the radio silent
    PortGone,     // the port hung up or failed: seen at the first look after it did
};

// Whether the answer can still change by looking at the line: Waiting, and Silent (a late
// answer is still recorded).
bool still_listening(Answer a);

// What would stop a session opening `port` that shows without opening it (opening one may
// reset the radio's controller): comport::check_port, and a program that holds its lock,
// where the system shows that.
Failure look_at_port(const std::string& port);

// The shortest time between two opens of a port that keeps coming and going.
constexpr int RECONNECT_MS = 1000;

// The set at the next second, as set_clock_at_next_second left it.
struct SetResult {
    enum Outcome {
        Sent,   // the command went out as the second began
        Late,   // nothing was sent: every try woke too late (failure: TooBusy)
        Failed, // nothing, or not all of it, was sent (failure says why)
    };
    Outcome outcome;
    time_t second;             // the second named (Sent), or the last one tried
    platform::UtcTime written; // Sent: when the write ended, on `clock`
    Failure failure;
    platform::PriorityHad priority = {}; // how the wait for the second had its priority
};

class RadioSession {
public:
    // A session of the front end `role` with a radio that speaks `protocol`: the port it holds
    // is marked as that front end's (platform::claim_port), so that the other one can tell who has it.
    explicit RadioSession(platform::PortRole role, const RadioProtocol& protocol = UBITX_PROTOCOL);
    // Releases the port.
    ~RadioSession();
    RadioSession(const RadioSession&) = delete;
    RadioSession& operator=(const RadioSession&) = delete;

    // A new session on `port`: opens it with the radio's line settings, releasing any port
    // held before, and drops what it had received. "NONE" only releases. Cause::Ok when open.
    Failure open(const std::string& port);
    // Ends the session and releases the port.
    void close();
    bool is_open() const { return serial.IsOpen(); }
    // The port as it was last tried ("" before any), as every sentence names it.
    const std::string& port() const { return port_; }
    // How this session speaks to its radio.
    const RadioProtocol& protocol() const { return protocol_; }

    // Pauses CONNECT_PAUSE_MS for the radio, then sends the CAT-mode command: the command line.
    Answer enter_cat_mode();
    // Sends the CAT-mode command now: the window, which has paused in a timer. The answer
    // wait counts from the moment it was written. Waiting, or why there is nothing to wait for.
    Answer send_cat_mode();
    // Looks at the line once and gives the answer state: a byte is an answer; a port that
    // hung up or failed is gone; nothing for ANSWER_MS after the command is silence. With
    // `wait` it waits for the device's read time-out (the command line); without, it takes
    // only what has come (the window's reply poll).
    Answer look_for_answer(bool wait = true);
    // Looks until the answer is known, at most ANSWER_MS after the command: the command line.
    Answer wait_for_answer();
    // Once the radio has answered: asks whether its port is still there, without reading or
    // waiting. A port that hung up or failed, seen here or by an earlier look, is
    // released, so that the radio plugged in again gets its name back; the state stays PortGone.
    // The window calls it every tick.
    Answer watch_port();
    // The answer state as the last look left it.
    Answer answer_state() const { return answer; }
    // Why the session cannot set the radio now (Cause::Ok while it can, or may yet).
    Failure failure() const;

    // Whether to connect again to the chosen `port` now, judged without opening it: true
    // once a port that was missing is there, one held by a program the system names (or by
    // this program's other front end) is free, and one that hung up or could not be opened
    // has been away and is back, as a replugged adapter is. Never while the session has its
    // port, nor a second time within RECONNECT_MS: a flaky cable opens it at most once a second.
    bool port_is_back(const std::string& port);

    // Waits for the UTC second after `current` to begin and sends the radio that second at
    // once. Without an open port it returns Failed at once, with the session's failure.
    SetResult set_clock_at_next_second(time_t current, Utc_Clock clock = platform::utc_time);

private:
    Failure because(Cause cause) const;

    platform::PortRole role;
    RadioProtocol protocol_;
    Cserial serial;
    platform::PortClaim claim;
    std::string port_;
    Answer answer = Answer::NotConnected;
    Failure not_open{Cause::NoPort, "", comport::OpenError::Ok, 0, {}}; // why no port is open
    std::chrono::steady_clock::time_point command_at;
    std::chrono::steady_clock::time_point opened_at; // the last open tried
    bool seen_away = false; // the port was missing since that open failed or it went away
    std::string node_at_open; // the device node the last open tried (platform::device_node_id)
    int transfer_error = 0;   // the system's error number for the read or write that failed
};
