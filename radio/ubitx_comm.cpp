// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/ubitx_comm.h"

#include <cstdio>
#include <cstdlib>


// Formats and parses the radio's 11-byte commands and wraps the port calls a session makes: open
// and flush first, then each command through one shared write function.
const char CAT_Mode_Command[] = "L0000000000";

std::string Set_Clock_Command(time_t seconds)
{
    char text[32];
    // Ten is a minimum width: 1700000000 fills it, 5 gets nine leading spaces, and an eleven-digit
    // count would give twelve characters, which Read_Clock_Command refuses.
    snprintf(text, sizeof(text), "T%10lld", static_cast<long long>(seconds));
    return text;
}

bool Read_Clock_Command(const std::string& command, time_t* seconds)
{
    // "T", then spaces, an optional minus sign and at least one digit: ten characters.
    if (command.size() != 11 || command[0] != 'T')
        return false;
    size_t i = 1;
    while (i < 11 && command[i] == ' ')
        ++i;
    // Marked before the minus sign is skipped, so that strtoll still sees it.
    const size_t sign = i;
    if (i < 11 && command[i] == '-')
        ++i;
    if (i == 11)
        return false;
    for (size_t j = i; j < 11; ++j)
        if (command[j] < '0' || command[j] > '9')
            return false;
    *seconds = static_cast<time_t>(strtoll(command.c_str() + sign, nullptr, 10));
    return true;
}

comport::Result open_radio_port(Cserial& serial, const std::string& port, const RadioProtocol& protocol)
{
    serial.Device(port);
    serial.Baud(protocol.baud);
    serial.Stopbits(protocol.stop_bits);
    serial.RTSCTS(protocol.rts_cts);
    if (serial.OpenPort()) {
        // The session takes any byte as the radio's answer, so a leftover one would pass for a
        // reply.
        Clear_Serial_Input_Data(serial);
        return comport::worked();
    }
    serial.ClosePort();
    return comport::failed(serial.LastOpenOsError());
}

void Close_Serial(Cserial& serial)
{
    serial.ClosePort();
}

void Clear_Serial_Input_Data(Cserial& serial)
{
    serial.FlushBuffer();
}

bool Send_RT_Serial_Data_Now(Cserial& serial, std::string data)
{
    if (!serial.IsOpen())
        return false;
    // A short write counts as failure too.
    return serial.WriteBuffer(data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
}
