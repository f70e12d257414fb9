// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/ubitx_comm.h"

#include <cstdio>


const char CAT_Mode_Command[] = "L0000000000";

std::string Set_Clock_Command(time_t seconds)
{
    char text[32];
    snprintf(text, sizeof(text), "T%10lld", static_cast<long long>(seconds));
    return text;
}

int open_radio_port(Cserial& serial, const std::string& port)
{
    serial.Device(port);
    serial.Baud(38400);
    serial.Stopbits(1);
    serial.RTSCTS(false);
    if (serial.OpenPort()) {
        Clear_Serial_Input_Data(serial);
        return 0;
    }
    serial.ClosePort();
    return 1;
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
    return serial.WriteBuffer(data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
}

bool Send_Serial_Data_Now(Cserial& serial, std::string data)
{
    return Send_RT_Serial_Data_Now(serial, std::move(data));
}
