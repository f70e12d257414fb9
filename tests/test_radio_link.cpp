// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The radio link on real pseudo-terminals: what reaches the radio.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <termios.h>

#include "radio/messages.h"
#include "radio/session.h"
#include "radio/ubitx_comm.h"
#include "tests/support/pty.h"

using testsupport::Pty;

namespace {

// The link's device, as a session holds it.
Cserial serial;

class RadioLink : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        Close_Serial(serial);
    }

    static int connect(const std::string& port)
    {
        if (port != "NONE")
            return open_radio_port(serial, port) ? 0 : 1;
        Close_Serial(serial);
        return 1;
    }
};

TEST_F(RadioLink, PortsThatCannotBeUsedGiveOneAndOpenNothing)
{
    const char* names[] = {"NONE", "/dev/ttyNOSUCH0", "COM3", "/dev/null", "/tmp"};
    for (const char* name : names) {
        EXPECT_EQ(connect(name), 1) << name;
        EXPECT_FALSE(serial.IsOpen()) << name;
        EXPECT_FALSE(Send_RT_Serial_Data_Now(serial, CAT_Mode_Command)) << name << ": dropped, and said so";
    }
}

TEST_F(RadioLink, NoneReleasesTheOpenPort)
{
    Pty pty;
    ASSERT_EQ(connect(pty.path()), 0);
    EXPECT_EQ(connect("NONE"), 1);
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_TRUE(serial.CheckPort(pty.path())) << "free for other programs";
    EXPECT_FALSE(Send_RT_Serial_Data_Now(serial, CAT_Mode_Command));
    EXPECT_EQ(pty.read_quiet(50), "");
    EXPECT_EQ(serial.Device(), pty.path()) << "the device keeps its name";
}

// The line as the port's driver holds it: 38400 baud, 8 data bits, no parity, one stop bit,
// no hardware flow control.
TEST_F(RadioLink, OpensAtTheRadiosSpeedAndDropsStaleInput)
{
    Pty pty;
    termios before;
    ASSERT_EQ(tcgetattr(pty.master(), &before), 0);
    cfsetspeed(&before, B9600);
    before.c_cflag |= CSTOPB | PARENB | CRTSCTS;
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &before), 0);
    pty.send("stale bytes from before");

    ASSERT_EQ(connect(pty.path()), 0);
    EXPECT_TRUE(serial.IsOpen());
    termios line;
    ASSERT_EQ(tcgetattr(pty.master(), &line), 0); // a pseudo-terminal's master reads its port's settings
    EXPECT_EQ(cfgetospeed(&line), speed_t(B38400));
    EXPECT_EQ(cfgetispeed(&line), speed_t(B38400));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << "no parity, one stop bit, no flow control";
    char buf[8];
    EXPECT_EQ(serial.ReadBuffer(buf, 1), 0) << "stale input dropped";
}

TEST_F(RadioLink, CommandsOnTheWire)
{
    Pty pty;
    ASSERT_EQ(connect(pty.path()), 0);
    EXPECT_TRUE(Send_RT_Serial_Data_Now(serial, CAT_Mode_Command));
    EXPECT_EQ(pty.read_quiet(), "L0000000000");

    struct Case {
        long long seconds;
        const char* wire;
    };
    const Case cases[] = {
        {1797292800, "T1797292800"},  // 2026-12-15 00:00:00 UTC
        {1000000000, "T1000000000"},
        {999999999, "T 999999999"},   // nine digits: right-aligned
        {2147483647, "T2147483647"},  // the last second of signed 32 bits
        {2147483648, "T2147483648"},  // and the first after it
        {4102444800, "T4102444800"},  // 2100-01-01
        {9999999999, "T9999999999"},  // 2286: still 11 bytes
    };
    for (const Case& c : cases) {
        std::string cmd = Set_Clock_Command(static_cast<time_t>(c.seconds));
        EXPECT_EQ(cmd, c.wire);
        EXPECT_TRUE(Send_RT_Serial_Data_Now(serial, cmd));
        EXPECT_EQ(pty.read_quiet(), c.wire) << c.seconds;
    }
    EXPECT_TRUE(Send_Serial_Data_Now(serial, "T1797292800"));
    EXPECT_EQ(pty.read_quiet(), "T1797292800");
}

// The stand-in radio reads the clock command back as the radio does: every command the link
// formats, and nothing else.
TEST(RadioProtocolCommands, TheClockCommandReadsBackAsItsSecond)
{
    for (long long seconds : {0LL, 7LL, -1LL, 999999999LL, 2147483648LL, 9999999999LL}) {
        time_t back = 0;
        EXPECT_TRUE(Read_Clock_Command(Set_Clock_Command(static_cast<time_t>(seconds)), &back)) << seconds;
        EXPECT_EQ(static_cast<long long>(back), seconds);
    }
    for (const char* not_one : {"", "T", "T123", "L0000000000", "T12345678901", "T   12 3456", "T         -", "t1797292800",
                                "T-        1"}) {
        time_t back = 42;
        EXPECT_FALSE(Read_Clock_Command(not_one, &back)) << '"' << not_one << '"';
        EXPECT_EQ(back, 42) << "left as it was";
    }
}

// A session speaks the protocol it is handed, and only that: line settings, both commands, and
// the time the answer is given.
std::string clock_at_equals(time_t second)
{
    return "CLK=" + std::to_string(static_cast<long long>(second)) + ";";
}
bool read_clock_at_equals(const std::string& command, time_t* second)
{
    if (command.rfind("CLK=", 0) != 0)
        return false;
    *second = static_cast<time_t>(atoll(command.c_str() + 4));
    return true;
}

TEST(RadioProtocolSession, TheSessionSpeaksTheProtocolItIsHanded)
{
    const RadioProtocol other{9600, 1, false, "CAT;", clock_at_equals, read_clock_at_equals, 0, 300, 0};
    struct Case {
        const char* what;
        const RadioProtocol& protocol;
        speed_t speed;
        const char* cat;
    };
    const Case cases[] = {
        {"the uBITX", UBITX_PROTOCOL, B38400, "L0000000000"},
        {"another radio", other, B9600, "CAT;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        RadioSession session(platform::PortRole::SetTime, c.protocol);
        ASSERT_EQ(session.open(pty.path()).cause, Cause::Ok);
        termios line;
        ASSERT_EQ(tcgetattr(pty.master(), &line), 0);
        EXPECT_EQ(cfgetospeed(&line), c.speed);

        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(session.send_cat_mode(), Answer::Waiting);
        EXPECT_EQ(pty.read_quiet(), c.cat);
        EXPECT_EQ(session.wait_for_answer(), Answer::Silent);
        const auto waited = std::chrono::steady_clock::now() - asked;
        EXPECT_GE(waited, std::chrono::milliseconds(c.protocol.answer_ms));
        EXPECT_LT(waited, std::chrono::milliseconds(c.protocol.answer_ms + 1000)) << "judged by its own time";

        const SetResult set = session.set_clock_at_next_second(static_cast<time_t>(platform::utc_time().sec));
        ASSERT_EQ(set.outcome, SetResult::Sent);
        EXPECT_EQ(pty.read_quiet(), c.protocol.clock_command(set.second));
    }
}

TEST_F(RadioLink, SwitchingPortsWritesToTheChosenOneOnly)
{
    Pty a, b;
    ASSERT_EQ(connect(a.path()), 0);
    ASSERT_EQ(connect(b.path()), 0);
    EXPECT_TRUE(serial.CheckPort(a.path())) << "the first port was released";
    Send_RT_Serial_Data_Now(serial, CAT_Mode_Command);
    EXPECT_EQ(b.read_quiet(), "L0000000000");
    EXPECT_EQ(a.read_quiet(50), "");

    ASSERT_EQ(connect(a.path()), 0);
    Send_RT_Serial_Data_Now(serial, CAT_Mode_Command);
    EXPECT_EQ(a.read_quiet(), "L0000000000");
    EXPECT_EQ(b.read_quiet(50), "");
}

// On a port that no machine has: the advice for a denied port names the group that owns the
// device, so a real one would give whatever this machine's group is (test_port_scan has those).
TEST(RadioLinkTexts, WhyAPortCannotBeUsedSaysWhatToDo)
{
    using comport::OpenError;
    const std::string port = "/nonexistent/ttyUSB0";
    // With what the system said, where it said it: its words for a failure of no known kind,
    // and who holds a busy port.
    struct Case {
        OpenError why;
        std::string text;
        int os_error = 0;
        std::vector<platform::PortHolder> holders = {};
    };
    const Case cases[] = {
        {OpenError::Ok, ""},
        {OpenError::Missing, port + " is not there: plug in the radio's USB cable, or choose another port."},
        {OpenError::NotAPort, port + " is not a serial port: choose the radio's serial port instead."},
        {OpenError::Denied, "Permission denied for " + port + ": add your user to the dialout group "
                                                              "(sudo adduser $USER dialout), then log in again."},
        {OpenError::Busy, port + " is in use by another program: close that program, then try again."},
        {OpenError::Failed, port + " could not be opened: unplug the radio's USB cable, plug it back in and try again."},
        {OpenError::BadPath, port + " cannot lead to a serial port: the path is too long or its links go round in a "
                                    "loop; check it."},
        {OpenError::Failed,
         port + " could not be opened (Input/output error): unplug the radio's USB cable, plug it back in and try "
                "again.",
         EIO},
        {OpenError::Busy, port + " is in use by zorvsetime (process 4242): close that program, then try again.", 0,
         {{4242, "zorvsetime"}}},
        {OpenError::Busy,
         port + " is in use by minicom (process 17), zorvsetime (process 4242) and \\x1b[2Jx (process 4243): "
                "close those programs, then try again.",
         0, {{17, "minicom"}, {4242, "zorvsetime"}, {4243, "\x1b[2Jx"}}},
        {OpenError::Denied,
         "Permission denied for " + port + ": add your user to the dialout group (sudo adduser $USER dialout), "
                                           "then log in again.",
         EACCES},
    };
    for (const Case& c : cases)
        EXPECT_EQ(open_error_text(c.why, port, c.os_error, c.holders), c.text) << c.text;
}

TEST(RadioLinkTexts, NamesAreShownOnOneLine)
{
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/tty\nUSB0", "/dev/tty\\nUSB0"},
        {"\r\t\x1b[2J\x7f", "\\r\\t\\x1b[2J\\x7f"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"/dev/serial/by-id/usb-\xc3\xa9", "/dev/serial/by-id/usb-\xc3\xa9"}, // UTF-8 stays as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printable(c.name), c.shown);
        EXPECT_EQ(open_error_text(comport::OpenError::Missing, c.name),
                  c.shown + " is not there: plug in the radio's USB cable, or choose another port.");
    }
}

// The command line's lines, shown in the window's notice: sentences without the program's
// prefix, blank lines dropped, nothing that could reach the terminal's controls.
TEST(RadioLinkTexts, OutputBecomesANotice)
{
    const std::pair<const char*, const char*> cases[] = {
        {"zorvsetime: the rule stays.\n", "The rule stays."},
        {"Registered.\r\n\n  \nzorvsetime: no radio answered.\n", "Registered.\nNo radio answered."},
        {"zorvsetime: bad \x1b[2J name\n", "Bad \\x1b[2J name"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output_as_notice(c.first), c.second) << c.first;
}

// A read or a write that failed says the system's reason where it gave one, as an open does.
TEST(RadioLinkTexts, TransferFailuresSayTheSystemsReason)
{
    struct Case {
        Cause cause;
        int os_error;
        std::string want;
    };
    const std::string reason = comport::os_error_text(EIO);
    const Case cases[] = {
        {Cause::Unwritable, EIO,
         "could not write to /dev/ttyUSB0 (" + reason + "): check the radio's USB cable, then try again."},
        {Cause::Unwritable, 0, "could not write to /dev/ttyUSB0: check the radio's USB cable, then try again."},
        {Cause::PortGone, EIO, "/dev/ttyUSB0 went away (" + reason + "): check the radio's USB cable, then try again."},
        {Cause::PortGone, 0, "/dev/ttyUSB0 went away: check the radio's USB cable, then try again."},
        // A cause that has no reason to give keeps its sentence.
        {Cause::TooBusy, EIO, failure_text(Failure{Cause::TooBusy, "/dev/ttyUSB0"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure_text(Failure{c.cause, "/dev/ttyUSB0", comport::OpenError::Ok, c.os_error}), c.want)
            << c.os_error;
}

// Waits are said in seconds as a person says them, not cut to whole ones.
TEST(RadioLinkTexts, SpansOfTimeInSeconds)
{
    const std::pair<uint32_t, const char*> cases[] = {
        {1000, "1 second"}, {2000, "2 seconds"}, {2500, "2.5 seconds"}, {500, "0.5 seconds"}, {12250, "12.25 seconds"}};
    for (const auto& c : cases)
        EXPECT_EQ(seconds_text(c.first), c.second) << c.first;
    EXPECT_NE(failure_text(Failure{Cause::Silent, "/dev/ttyUSB0"}).find(" within " + seconds_text(ANSWER_MS) + ": "),
              std::string::npos);
}

} // namespace
