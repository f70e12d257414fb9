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

// The connection's timings, one source for the window and the command line.
// The pause between opening the port and the CAT-mode command: an Arduino-based radio
// controller may restart when its USB port is opened, and listens again after about a second.
constexpr int CONNECT_PAUSE_MS = 1000;
// The window's tick, which shows the clock and counts the connection watchdog down.
constexpr int TICK_MS = 1000;
// Ticks after the CAT-mode command before the window judges the attempt: the first may
// fall due at once, having waited through the pause, so two give the radio a full tick.
constexpr int WATCHDOG_TICKS = 2;
// How long the radio may take to answer the CAT-mode command; the command line gives it
// as long as the window's watchdog does.
constexpr int ANSWER_MS = WATCHDOG_TICKS * TICK_MS;
// The reply poll's period: each poll blocks for up to the device's 50 ms read time-out, so
// the window still handles events half of the time, and an answer is seen within 0.1 s.
constexpr int REPLY_POLL_MS = 100;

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
// Writes `data` to the port in one write, without a terminator; nothing when no port is
// open. True when every byte was written.
bool Send_RT_Serial_Data_Now(std::string data);
bool Send_Serial_Data_Now(std::string data);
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

// Waits for the UTC second after `current` to begin, and for the one after when the
// wake-up came more than ON_THE_SECOND_NS after its boundary, at most ON_THE_SECOND_TRIES
// times: true with the second just begun, false when every try woke too late.
bool wait_for_second_start(time_t current, time_t& second, Utc_Clock clock = platform::utc_time);

// A name from outside (a port path, a file name, an option) as a message can show it on
// one line: control characters are written as C escapes (\n, \t, \x1b, ...).
std::string printable(const std::string& name);

// The steps both front ends take, in this order, after open_radio_port.
// Pauses CONNECT_PAUSE_MS for the radio, then sends the CAT-mode command; true when all
// of it was written.
bool pause_then_enter_cat_mode();
// Waits for the UTC second after `current` to begin and sends the radio that second at
// once, or nothing when the machine was too busy to wake in time (wait_for_second_start).
struct ClockSent {
    time_t second;  // the second named in the command
    bool on_time;   // false: nothing was sent, every try woke too late
    bool written;   // every byte of the command went out
};
ClockSent send_clock_at_next_second(time_t current, Utc_Clock clock = platform::utc_time);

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
    // A USB serial adapter that is plugged in but has no port: why, as a sentence ("" for a
    // port). Its name is then "" and its state Missing.
    std::string no_port = "";
};
// Every serial port in `dir` (the system's own folder of devices, or a test's), probed
// now and released again, described from the device tree under `sysroot`, sorted as the
// port list sorts them; then the USB serial adapters of that tree that have no port.
std::vector<PortFound> probe_serial_ports(const std::string& dir, const std::string& sysroot);
// Why a USB serial adapter has no port and what to do about it, as one sentence.
std::string no_port_text(const platform::AdapterWithoutPort& adapter);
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
