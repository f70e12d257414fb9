// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The link to the radio: opens a port with the radio's line settings, sends the two
// commands, waits for the answer and sends the clock on the second. No toolkit here, so
// that it also builds without one.
#pragma once

#include <ctime>
#include <string>

#include "platform/platform.h"
#include "radio/on_the_second.h"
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
// The reply poll's period: each poll blocks for up to the device's READ_TIMEOUT_MS, so the
// window still handles events half of the time, and an answer is seen within 0.1 s.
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
