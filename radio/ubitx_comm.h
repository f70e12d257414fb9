// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The link to the radio: the two commands, the connection's timings, and the port opened
// with the radio's line settings (session.h puts them together). No toolkit here, so that
// it also builds without one.
#pragma once

#include <ctime>
#include <string>

#include "serial/serial.h"

// The connection's timings, one source for the window and the command line.
// The pause between opening the port and the CAT-mode command: an Arduino-based radio
// controller may restart when its USB port is opened, and listens again after about a second.
constexpr int CONNECT_PAUSE_MS = 1000;
// How long the radio may take to answer the CAT-mode command, counted from the command.
// Both front ends judge the answer then; the window opens its port window at that moment.
constexpr int ANSWER_MS = 2000;
// Closing a port gives it its old line settings back at once: a program that closes right
// after its last command waits this long first, so that the bytes leave at the radio's settings
// (11 bytes take 2.9 ms at 38400 baud; a USB adapter may hold them a little longer).
constexpr int DRAIN_BEFORE_CLOSE_MS = 50;

// Puts the radio into computer-control (CAT) mode.
extern const char CAT_Mode_Command[];
// Sets the radio's clock to the given second: "T" and the count right-aligned in ten
// characters.
std::string Set_Clock_Command(time_t seconds);
// The second a clock command names, as the radio reads it: false for anything else.
bool Read_Clock_Command(const std::string& command, time_t* seconds);

// How a radio is spoken to: everything a session, the benchmark and the stand-in radio need
// to know of it, handed to the session whole. Eight data bits and no parity: the only
// framing the serial device opens.
struct RadioProtocol {
    int baud;
    int stop_bits;
    bool rts_cts;                 // hardware flow control
    const char* cat_mode_command; // any byte back is the radio's answer
    std::string (*clock_command)(time_t second);                  // one command, one write
    bool (*read_clock_command)(const std::string& command, time_t* second); // its inverse
    int connect_pause_ms;
    int answer_ms;
    int drain_before_close_ms;
};

// The uBITX's: 38400 8N1, no flow control, the two commands above and the timings above.
inline constexpr RadioProtocol UBITX_PROTOCOL = {
    38400, 1, false, CAT_Mode_Command, Set_Clock_Command, Read_Clock_Command,
    CONNECT_PAUSE_MS, ANSWER_MS, DRAIN_BEFORE_CLOSE_MS,
};

// Opens `port` on `serial` with the protocol's line settings, releasing any port held
// before, and drops what it had received. A failure carries the system's error number
// where it gave one; serial.LastOpenError() says which kind of failure it was.
comport::Result open_radio_port(Cserial& serial, const std::string& port,
                                const RadioProtocol& protocol = UBITX_PROTOCOL);
void Close_Serial(Cserial& serial);
void Clear_Serial_Input_Data(Cserial& serial);
// Writes `data` to the port in one write, without a terminator; nothing when no port is
// open. True when every byte was written.
bool Send_RT_Serial_Data_Now(Cserial& serial, std::string data);
// The same (nothing calls it: radio_link_kit, not in the program).
bool Send_Serial_Data_Now(Cserial& serial, std::string data);
