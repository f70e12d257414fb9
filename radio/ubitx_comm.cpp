// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/ubitx_comm.h"

#include <cstdio>


Cserial serial;

const char CAT_Mode_Command[] = "L0000000000";

std::string Set_Clock_Command(time_t seconds)
{
    char text[32];
    snprintf(text, sizeof(text), "T%10lld", static_cast<long long>(seconds));
    return text;
}

int open_radio_port(const std::string& port)
{
    serial.Device(port);
    serial.Baud(38400);
    serial.Stopbits(1);
    serial.RTSCTS(false);
    if (serial.OpenPort()) {
        Clear_Serial_Input_Data();
        return 0;
    }
    serial.ClosePort();
    return 1;
}

void Close_Serial()
{
    serial.ClosePort();
}

void Clear_Serial_Input_Data()
{
    serial.FlushBuffer();
}

bool Send_RT_Serial_Data_Now(std::string data)
{
    if (!serial.IsOpen())
        return false;
    return serial.WriteBuffer(data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
}

bool Send_Serial_Data_Now(std::string data)
{
    return Send_RT_Serial_Data_Now(std::move(data));
}
