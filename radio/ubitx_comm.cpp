// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/ubitx_comm.h"

#include <chrono>
#include <cstdio>

#include "platform/platform.h"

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

Answer wait_for_radio_answer(int ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    char reply;
    while (Clock::now() < deadline) {
        const auto start = Clock::now();
        if (serial.ReadBuffer(&reply, 1) == 1)
            return Answer::Answered;
        if (serial.ReadFailed() || !serial.IsOpen())
            return Answer::PortGone;
        // A read that returns with nothing well before its time-out: don't spin on it.
        if (Clock::now() - start < std::chrono::milliseconds(READ_TIMEOUT_MS / 2))
            platform::sleep_ms(READ_TIMEOUT_MS);
    }
    return Answer::Silent;
}

bool pause_then_enter_cat_mode()
{
    platform::sleep_ms(CONNECT_PAUSE_MS);
    return Send_RT_Serial_Data_Now(CAT_Mode_Command);
}

ClockSent send_clock_at_next_second(time_t current, Utc_Clock clock)
{
    time_t second;
    if (!wait_for_second_start(current, second, clock))
        return ClockSent{second, false, false};
    return ClockSent{second, true, Send_RT_Serial_Data_Now(Set_Clock_Command(second))};
}
