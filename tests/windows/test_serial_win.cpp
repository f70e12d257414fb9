// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The serial device over the Windows communications API, run under Wine against a COM
// port that Wine maps to the simulated radio's pseudo-terminal (ZORV_COM names it).
// Wine does not reproduce an exclusive open (a second open succeeds), the DTR read-back
// or 7E2 framing; those rules are tested on Linux.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "serial/serial.h"

namespace {

using Clock = std::chrono::steady_clock;
using comport::OpenError;

// A variable that is unset and one set to an empty string both give COM1.
std::string com_port()
{
    const char* name = std::getenv("ZORV_COM");
    return name && *name ? name : "COM1";
}

// Measured on the steady clock, so a change of the system time during a test cannot stretch or
// shorten the result.
double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The line settings are made at construction, before a test calls OpenPort; the port stays closed
// until then.
struct RadioPort : Cserial {
    RadioPort() : Cserial(com_port())
    {
        Baud(38400);
        Stopbits(1);
    }
};

TEST(WindowsSerial, LineSettingsAndTimeoutsReadBack)
{
    comport::OpenError why;
    comport::Handle h = comport::open_port(com_port(), &why);
    ASSERT_NE(h, comport::INVALID_HANDLE) << "open failed: " << int(why);
    comport::DCB dcb;
    ASSERT_TRUE(comport::get_state(h, dcb));
    // Only these fields change; the rest of the block goes back as get_state filled it in.
    dcb.BaudRate = 38400;
    dcb.ByteSize = 8;
    dcb.Parity = comport::NO_PARITY;
    dcb.StopBits = comport::ONE_STOP_BIT;
    dcb.fOutX = dcb.fInX = 0;
    ASSERT_TRUE(comport::set_state(h, dcb));
    comport::DCB back;
    ASSERT_TRUE(comport::get_state(h, back));
    EXPECT_EQ(back.BaudRate, 38400u);
    EXPECT_EQ(back.ByteSize, 8);
    EXPECT_EQ(back.Parity, comport::NO_PARITY);
    EXPECT_EQ(back.StopBits, comport::ONE_STOP_BIT);

    // In the Windows field order these are a read constant of 50 ms, whatever the length asked
    // for, and a write multiplier of 50 ms a byte: 11 bytes may take 550 ms.
    comport::COMMTIMEOUTS set{0, 0, 50, 50, 0}, got;
    ASSERT_TRUE(comport::set_timeouts(h, set));
    ASSERT_TRUE(comport::get_timeouts(h, got));
    EXPECT_EQ(got.ReadTotalTimeoutConstant, 50u);
    EXPECT_EQ(got.WriteTotalTimeoutMultiplier, 50u);
    EXPECT_TRUE(comport::close(h));
}

TEST(WindowsSerial, CommandAnsweredAndSilenceEndsAtTheReadTimeout)
{
    RadioPort dev;
    ASSERT_TRUE(dev.OpenPort()) << int(dev.LastOpenError());
    char buf[16];
    auto t0 = Clock::now();
    // This read has to come before the command, while the line is still quiet.
    EXPECT_EQ(dev.ReadBuffer(buf, 1), 0) << "nothing was asked yet";
    EXPECT_LT(ms_since(t0), 1000) << "a silent read ends at its time-out";

    EXPECT_EQ(dev.WriteBuffer("L0000000000", 11), 11);
    EXPECT_EQ(dev.GetBytesWritten(), 11u);
    int got = 0;
    // One read may time out before the radio has answered, so 0 means try again, for up to 2
    // seconds; any other result ends the loop and is judged below.
    for (auto t1 = Clock::now(); got == 0 && ms_since(t1) < 2000;)
        got = dev.ReadBuffer(buf, 1);
    EXPECT_EQ(got, 1) << "the radio answers the CAT-mode command";
    dev.ClosePort();
    EXPECT_FALSE(dev.IsOpen());
}

TEST(WindowsSerial, FlushDropsWhatArrived)
{
    RadioPort dev;
    ASSERT_TRUE(dev.OpenPort());
    EXPECT_EQ(dev.WriteBuffer("L0000000000", 11), 11);
    platform::sleep_ms(500); // the answer arrives
    // Flushed only after the wait: a byte arriving after the flush would still be there for the
    // read.
    dev.FlushBuffer();
    char buf[4];
    EXPECT_EQ(dev.ReadBuffer(buf, 1), 0);
}

TEST(WindowsSerial, WhatIsNotAPortIsRefused)
{
    struct Case {
        const char* name;
        OpenError why;
    };
    // NUL is a device Windows does have, but no serial line, so it gets a reason of its own.
    const Case cases[] = {{"COM200", OpenError::Missing}, {"NUL", OpenError::NotAPort}, {"", OpenError::Missing}};
    for (const Case& c : cases) {
        Cserial dev(c.name);
        EXPECT_FALSE(dev.CheckPort(c.name)) << c.name;
        EXPECT_FALSE(dev.OpenPort()) << c.name;
        EXPECT_EQ(dev.LastOpenError(), c.why) << c.name;
        // With no port open, a write reports 0 bytes taken instead of the 11 asked for.
        EXPECT_EQ(dev.WriteBuffer("L0000000000", 11), 0) << c.name;
    }
}

} // namespace
