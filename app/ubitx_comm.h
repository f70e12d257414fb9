// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The link to the radio: opens a port with the radio's line settings, sends commands,
// waits for the answer and for the second boundary, and scans for ports. No toolkit here,
// so that it also builds without one.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "serial/serial.h"

extern Cserial serial;

// Puts the radio into computer-control (CAT) mode.
extern const char CAT_Mode_Command[];
// Sets the radio's clock to the given second: "T" and the count right-aligned in ten
// characters.
std::string Set_Clock_Command(time_t seconds);

// Opens `port` on `serial` at 38400 baud, 8N1, no flow control, releasing any port held
// before, and drops what it had received: 0 when open, 1 when not (serial.LastOpenError()
// says why).
int open_radio_port(const std::string& port);
void Close_Serial();
void Clear_Serial_Input_Data();
void Send_RT_Serial_Data_Now(std::string data);
void Send_Serial_Data_Now(std::string data);
// Reads the port until one byte arrives, for at most `ms` milliseconds. A port that hangs
// up or fails is given up at once.
enum class Answer { Answered, Silent, PortGone };
Answer wait_for_radio_answer(int ms);

// Where the waits for a second read the UTC clock; tests hand in a scripted one.
using Utc_Clock = platform::UtcTime (*)();

// Blocks until the UTC clock's second is no longer `current` and returns the second it
// reads then: at once when it already differs, else just after the next boundary. Sleeps
// through most of the second and spins only for its last moments.
time_t wait_for_next_second(time_t current, Utc_Clock clock = platform::utc_time);

// The latest moment after a second begins at which the command naming it may still be
// sent. The radio takes the command as the start of that second, so its clock runs behind
// by however late the command is; a prompt wake-up sends within a millisecond, and a
// process that was stopped or starved for longer than this sets the next second instead.
constexpr int32_t ON_THE_SECOND_NS = 50 * 1000 * 1000;
// How many seconds a late wake-up may move on before the machine counts as too busy.
constexpr int ON_THE_SECOND_TRIES = 3;

// Waits for the next UTC second to begin, and for the one after when the wake-up came
// more than ON_THE_SECOND_NS after its boundary, at most ON_THE_SECOND_TRIES times: true
// with the second just begun, false when every try woke too late. The window and the
// command line send the clock command right after it, or nothing.
bool wait_for_second_start(time_t& second, Utc_Clock clock = platform::utc_time);

// A name from outside (a port path, a file name, an option) as a message can show it on
// one line: control characters are written as C escapes (\n, \t, \x1b, ...).
std::string printable(const std::string& name);

// Why a port cannot be used and what to do about it, as one sentence naming the port;
// "" for OpenError::Ok. The window and the command line say it the same way.
std::string open_error_text(comport::OpenError why, const std::string& port);
// The system clock's state in one line, e.g. "System clock synchronised, estimated error 2 ms".
std::string clock_health_text(const platform::ClockHealth& health);

// A serial port found by a scan: its name, why it cannot be opened now (OpenError::Ok
// when it can), what the system says about the device, and whether it is plugged in (USB,
// Bluetooth) rather than part of the computer.
struct PortFound {
    std::string name;
    comport::OpenError state;
    std::string description;
    bool plugged_in = false;
};
// Every serial port in `dir` (the system's own folder of devices, or a test's), probed
// now and released again, described from the device tree under `sysroot`, sorted as the
// port list sorts them.
std::vector<PortFound> probe_serial_ports(const std::string& dir, const std::string& sysroot);
// The names of the ports in a scan that can be opened, in the scan's order.
std::vector<std::string> usable_ports(const std::vector<PortFound>& found);
// The port window's explanation, from the scan made at start-up and the latest connection
// attempt (`chosen`, and why it could not be opened): the one problem most likely to hide
// the radio, or else what the system says about the chosen port.
std::string port_window_text(const std::vector<PortFound>& found, const std::string& chosen,
                             comport::OpenError chosen_error);
// The names of the serial ports in `dir` that can be opened now, sorted as the port list
// sorts them.
std::vector<std::string> scan_serial_ports(const std::string& dir);
