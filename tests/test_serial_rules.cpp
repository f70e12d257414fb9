// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Cserial's rules over a scripted serial interface: what it asks of the driver, and
// what it does when the driver reports something or fails.
#include <gtest/gtest.h>

#include <vector>

#include "serial/serial.h"
#include "tests/support/fake_comport.h"

using namespace comport;
using fakeport::Script;
using fakeport::script;
using Calls = std::vector<std::string>;

namespace {

// The fake keeps its settings and its record of calls in one shared script, so each test starts
// from a reset one. googletest builds a new fixture, and with it a new dev, for each test; the
// tests that walk a table reset the script on every turn and make a Cserial of their own instead.
class SerialRules : public ::testing::Test {
protected:
    void SetUp() override { fakeport::reset(); }

    // Opens `dev` and forgets the calls made so far.
    void open_quietly()
    {
        dev.Device("ttyUSB0");
        // An ASSERT inside a helper returns from the helper only: the calling test is marked
        // failed but runs on.
        ASSERT_TRUE(dev.OpenPort());
        script.calls.clear();
        script.states_set.clear();
    }

    Cserial dev;
};

TEST_F(SerialRules, OpenConfiguresTheLineAndTimeouts)
{
    // Two kinds of preset: XonChar, EofChar and fTXContinueOnXoff must come through the open
    // unchanged, while fOutxCtsFlow, fOutX and fParity are set to 1 so that a 0 in the state
    // written back can only come from the Cserial.
    script.reported.XonChar = 0x11;
    script.reported.EofChar = 0x04;
    script.reported.fTXContinueOnXoff = 1;
    script.reported.fOutxCtsFlow = 1;
    script.reported.fOutX = 1;
    script.reported.fParity = 1;
    script.reported_timeouts.ReadTotalTimeoutConstant = 1234;
    dev.Device("ttyUSB0");
    dev.Baud(38400);

    ASSERT_TRUE(dev.OpenPort());
    EXPECT_TRUE(dev.IsOpen());
    EXPECT_TRUE(dev.LastOk());
    // The order matters as much as the set: settings and time-outs are each read before they are
    // written, because the written state keeps some of the reported values and the old time-outs
    // are needed again at close.
    EXPECT_EQ(script.calls, (Calls{"open:ttyUSB0", "get_state", "set_state", "get_timeouts", "set_timeouts",
                                   "purge:8"}));

    const DCB& d = script.states_set.at(0);
    EXPECT_EQ(d.DCBlength, 28u);
    EXPECT_EQ(d.BaudRate, 38400u);
    EXPECT_EQ(d.ByteSize, 8);
    EXPECT_EQ(d.Parity, NO_PARITY);
    EXPECT_EQ(d.fBinary, 1u);
    EXPECT_EQ(d.fParity, 0u);
    EXPECT_EQ(d.fOutxCtsFlow, 0u);
    EXPECT_EQ(d.fOutX, 0u);
    EXPECT_EQ(d.fDtrControl, DTR_DISABLE);
    EXPECT_EQ(d.fRtsControl, RTS_DISABLE);
    // What the Cserial does not own stays as the driver reported it.
    EXPECT_EQ(d.XonChar, 0x11);
    EXPECT_EQ(d.EofChar, 0x04);
    EXPECT_EQ(d.fTXContinueOnXoff, 1u);

    // t refers into timeouts_set, and ClosePort adds an entry there, so t is read only before the
    // close.
    const COMMTIMEOUTS& t = script.timeouts_set.at(0);
    EXPECT_EQ(t.ReadIntervalTimeout, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 50u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 50u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 0u);

    // Closing gives the port back its own time-outs.
    dev.ClosePort();
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_EQ(script.timeouts_set.back().ReadTotalTimeoutConstant, 1234u);
    // close is the last call, so the time-outs were restored while the port was still held.
    EXPECT_EQ(script.calls.back(), "close");
}

TEST_F(SerialRules, StopBitsRule)
{
    struct Case {
        uint8_t reported;
        int asked;
        uint8_t expected;
    };
    const Case cases[] = {
        // A port that reports one stop bit keeps it, whatever is asked.
        {ONE_STOP_BIT, 1, ONE_STOP_BIT},   {ONE_STOP_BIT, 2, ONE_STOP_BIT},   {ONE_STOP_BIT, 0, ONE_STOP_BIT},
        // Otherwise only a count of 1 gives one stop bit; 0, 2 and 3 give two.
        {ONE5_STOP_BITS, 1, ONE_STOP_BIT}, {TWO_STOP_BITS, 1, ONE_STOP_BIT},  {ONE5_STOP_BITS, 0, TWO_STOP_BITS},
        {TWO_STOP_BITS, 2, TWO_STOP_BITS}, {ONE5_STOP_BITS, 3, TWO_STOP_BITS}, {TWO_STOP_BITS, 0, TWO_STOP_BITS},
    };
    for (const Case& c : cases) {
        // Without the reset, states_set.at(0) would still be the state written in the first turn.
        fakeport::reset();
        script.reported.StopBits = c.reported;
        Cserial d("ttyS0");
        d.Stopbits(c.asked);
        ASSERT_TRUE(d.OpenPort());
        EXPECT_EQ(script.states_set.at(0).StopBits, c.expected)
            << "reported " << int(c.reported) << ", asked " << c.asked;
    }
}

TEST_F(SerialRules, RestLevelsOfDtrAndRts)
{
    struct Case {
        bool dtr, rts, rtscts;
        uint32_t dtr_control, rts_control;
    };
    const Case cases[] = {
        {false, false, false, DTR_DISABLE, RTS_DISABLE},
        {true, false, false, DTR_ENABLE, RTS_DISABLE},
        {false, true, false, DTR_DISABLE, RTS_ENABLE},
        // The RTS/CTS option raises RTS; it does not hand RTS to the driver's handshake.
        {false, false, true, DTR_DISABLE, RTS_ENABLE},
    };
    for (const Case& c : cases) {
        fakeport::reset();
        Cserial d("ttyS0");
        d.DTR(c.dtr);
        d.RTS(c.rts);
        d.RTSCTS(c.rtscts);
        ASSERT_TRUE(d.OpenPort());
        const DCB& s = script.states_set.at(0);
        EXPECT_EQ(s.fDtrControl, c.dtr_control);
        EXPECT_EQ(s.fRtsControl, c.rts_control);
        // Holds for the RTSCTS row as well: the option does not turn on the driver's own CTS flow
        // control.
        EXPECT_EQ(s.fOutxCtsFlow, 0u);
    }
}

TEST_F(SerialRules, PttTable)
{
    // A push-to-talk line goes to the opposite of its rest level while keying and back to the rest
    // level otherwise. With dtr_ptt and dtr both true, the open raises DTR, SetPTT(true) writes
    // DTR_DISABLE and SetPTT(false) writes DTR_ENABLE. A line without its ptt flag stays at rest.
    struct Case {
        bool dtr_ptt, dtr, rts_ptt, rts, rtscts, keying;
        uint32_t dtr_control, rts_control; // after SetPTT
    };
    const Case cases[] = {
        {true, false, false, false, false, true, DTR_ENABLE, RTS_DISABLE},
        {true, false, false, false, false, false, DTR_DISABLE, RTS_DISABLE},
        {true, true, false, false, false, true, DTR_DISABLE, RTS_DISABLE},
        {true, true, false, false, false, false, DTR_ENABLE, RTS_DISABLE},
        {false, false, true, false, false, true, DTR_DISABLE, RTS_ENABLE},
        {false, false, true, false, false, false, DTR_DISABLE, RTS_DISABLE},
        {false, false, true, true, false, true, DTR_DISABLE, RTS_DISABLE},
        {false, false, true, true, false, false, DTR_DISABLE, RTS_ENABLE},
        // With the RTS/CTS option, push-to-talk never touches RTS (raised at open).
        {false, false, true, false, true, true, DTR_DISABLE, RTS_ENABLE},
        {false, false, true, true, true, false, DTR_DISABLE, RTS_ENABLE},
        // Both lines at once.
        {true, false, true, true, false, true, DTR_ENABLE, RTS_DISABLE},
    };
    for (const Case& c : cases) {
        fakeport::reset();
        Cserial d("ttyS0");
        d.DTRptt(c.dtr_ptt);
        d.DTR(c.dtr);
        d.RTSptt(c.rts_ptt);
        d.RTS(c.rts);
        d.RTSCTS(c.rtscts);
        ASSERT_TRUE(d.OpenPort());
        d.SetPTT(c.keying);
        // One state from the open and one from SetPTT: both lines change in a single write, and
        // the write happens even where the RTS/CTS option keeps RTS as it was. The ASSERT also
        // guards the index 1 below.
        ASSERT_EQ(script.states_set.size(), 2u);
        EXPECT_EQ(script.states_set[1].fDtrControl, c.dtr_control) << "case " << (&c - cases);
        EXPECT_EQ(script.states_set[1].fRtsControl, c.rts_control) << "case " << (&c - cases);
    }
}

TEST_F(SerialRules, PttWithoutPttLinesOrPortMakesNoCall)
{
    // dev is open but has no push-to-talk line chosen; closed below has one but holds no port.
    // Either lack is enough to keep SetPTT from calling the driver.
    open_quietly();
    dev.SetPTT(true);
    dev.SetPTT(false);
    EXPECT_TRUE(script.calls.empty());

    Cserial closed;
    closed.DTRptt(true);
    closed.SetPTT(true);
    closed.setRTS(true);
    closed.setDTR(true);
    EXPECT_TRUE(script.calls.empty());
}

TEST_F(SerialRules, LineSettersDoNotChangeRestLevels)
{
    open_quietly();
    dev.setRTS(true);
    dev.setDTR(true);
    ASSERT_EQ(script.states_set.size(), 2u);
    EXPECT_EQ(script.states_set[0].fRtsControl, RTS_ENABLE);
    EXPECT_EQ(script.states_set[1].fDtrControl, DTR_ENABLE);

    // The next open brings both lines back to their rest levels (both low).
    script.states_set.clear();
    // Opening again without a close: the levels come from the Cserial's settings, which setRTS and
    // setDTR left as they were.
    ASSERT_TRUE(dev.OpenPort());
    EXPECT_EQ(script.states_set.at(0).fRtsControl, RTS_DISABLE);
    EXPECT_EQ(script.states_set.at(0).fDtrControl, DTR_DISABLE);
}

TEST_F(SerialRules, FailurePaths)
{
    struct Case {
        const char* what;
        bool Script::*fails;
        Calls calls;
    };
    // Whatever step fails, a port reported as not opened is never left held.
    const Case cases[] = {
        {"open", &Script::open_ok, {"open:ttyUSB0"}},
        {"reading the line settings", &Script::get_state_ok, {"open:ttyUSB0", "get_state", "close"}},
        {"writing the line settings", &Script::set_state_ok, {"open:ttyUSB0", "get_state", "set_state", "close"}},
        {"reading the time-outs", &Script::get_timeouts_ok,
         {"open:ttyUSB0", "get_state", "set_state", "get_timeouts", "close"}},
        {"writing the time-outs", &Script::set_timeouts_ok,
         {"open:ttyUSB0", "get_state", "set_state", "get_timeouts", "set_timeouts", "close"}},
    };
    for (const Case& c : cases) {
        fakeport::reset();
        // Member access binds tighter than .*, so this reads script.*(c.fails) and clears the one
        // flag the row names.
        script.*c.fails = false;
        script.os_error = 5;        // what the system said about the step that failed
        script.close_os_error = 9;  // and what giving the port back then left
        Cserial d("ttyUSB0");
        EXPECT_FALSE(d.OpenPort()) << c.what;
        EXPECT_FALSE(d.IsOpen()) << c.what;
        EXPECT_EQ(script.calls, c.calls) << c.what;
        EXPECT_EQ(d.LastOpenOsError(), 5) << c.what << ": kept for the message";
        // For a failed open itself these two results are not checked here; the rows that get past
        // it must all report Failed.
        if (c.fails != &Script::open_ok) {
            EXPECT_FALSE(d.LastOk()) << c.what;
            EXPECT_EQ(d.LastOpenError(), OpenError::Failed) << c.what;
        }
        // Nothing is held, so closing touches no port.
        script.calls.clear();
        d.ClosePort();
        EXPECT_TRUE(script.calls.empty()) << c.what;
    }
}

TEST_F(SerialRules, OpenReleasesTheHeldPortFirstAndRefusesAnEmptyName)
{
    open_quietly();
    dev.Device("ttyUSB1");
    ASSERT_TRUE(dev.OpenPort());
    EXPECT_EQ(script.calls.at(0), "set_timeouts"); // the old port's own time-outs back
    EXPECT_EQ(script.calls.at(1), "close");
    EXPECT_EQ(script.calls.at(2), "open:ttyUSB1");

    script.calls.clear();
    dev.Device("");
    EXPECT_FALSE(dev.OpenPort());
    EXPECT_FALSE(dev.IsOpen());
    // The held port was given up although the new name was refused, so an empty name still leaves
    // the Cserial closed, and no open call is made.
    EXPECT_EQ(script.calls, (Calls{"set_timeouts", "close"}));
}

TEST_F(SerialRules, TransfersReportWhatTheDriverDid)
{
    open_quietly();
    // Neither result checked below is 'q', so the test sees that ReadByte writes c in both cases,
    // with 0 when nothing came.
    char c = 'q';
    script.read_count = 1;
    script.read_byte = 'A';
    EXPECT_TRUE(dev.ReadByte(c));
    EXPECT_EQ(c, 'A');
    script.read_count = 0;
    EXPECT_FALSE(dev.ReadByte(c));
    EXPECT_EQ(c, 0);

    char buf[8];
    script.read_count = 3;
    EXPECT_EQ(dev.ReadBuffer(buf, 8), 3);
    EXPECT_TRUE(dev.LastResult());
    // A failed transfer keeps the system's error number; the next good one clears it.
    script.read_ok = false;
    script.os_error = 5;
    // read_count is still 3, yet a failed read reports 0 bytes.
    EXPECT_EQ(dev.ReadData(buf, 8), 0);
    EXPECT_TRUE(dev.ReadFailed());
    EXPECT_FALSE(dev.LastResult());
    EXPECT_EQ(dev.LastResult().os_error, 5);

    // Reads and writes share one result: this good write clears the 5 left by the failed read.
    EXPECT_EQ(dev.WriteBuffer("L0000000000", 11), 11);
    EXPECT_EQ(dev.GetBytesWritten(), 11u);
    EXPECT_TRUE(dev.LastResult());
    EXPECT_EQ(dev.LastResult().os_error, 0);
    script.write_ok = false;
    script.os_error = 32;
    EXPECT_EQ(dev.WriteBuffer("abc", 3), 0);
    EXPECT_EQ(dev.LastResult().os_error, 32);
    EXPECT_FALSE(dev.WriteByte('x'));
    // The count of 11 from the good write does not outlive the failed ones.
    EXPECT_EQ(dev.GetBytesWritten(), 0u);
}

TEST_F(SerialRules, CheckPortLeavesTheDeviceAlone)
{
    open_quietly();
    // Probing another name opens and closes that port alone, with no state or time-out call, while
    // ttyUSB0 stays held.
    EXPECT_TRUE(dev.CheckPort("ttyACM0"));
    EXPECT_EQ(script.calls, (Calls{"open:ttyACM0", "close"}));
    EXPECT_TRUE(dev.IsOpen());
    EXPECT_EQ(dev.Device(), "ttyUSB0");

    script.calls.clear();
    script.open_ok = false;
    EXPECT_FALSE(dev.CheckPort("ttyACM0"));
    EXPECT_EQ(script.calls, (Calls{"open:ttyACM0"}));
}

} // namespace
