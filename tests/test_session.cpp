// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The radio session as both front ends use it: one table of radios (answering, silent,
// late, hanging up, unplugged before the command, missing), each run through the command
// line and through the window. Both must judge the answer alike, at the same moment after
// the CAT-mode command, and say the same sentence for the same cause.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <sys/timex.h>

#include <cerrno>
#include <chrono>
#include <sstream>


#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "cli/command_line.h"
#include "radio/messages.h"
#include "radio/session.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fake_adjtimex.h"
#include "tests/support/gui_env.h"
#include "tests/support/radio.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::PtyRadio;
using Script = PtyRadio::Script;
constexpr int NEVER = PtyRadio::NEVER;

// Milliseconds from the CAT-mode command's arrival at the radio to `t`; NEVER when none arrived.
int ms_after_command(const PtyRadio& radio, Clock::time_point t)
{
    const std::vector<PtyRadio::Command> got = radio.commands();
    if (got.empty())
        return NEVER;
    // Each moment in whole milliseconds first, as the radio's clock and the judge's read them.
    auto ms = [](Clock::time_point p) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(p.time_since_epoch()).count();
    };
    return int(ms(t) - ms(got[0].steady));
}

struct Case {
    const char* name;
    Script radio;
    bool missing; // no port at that path at all
    Answer judged; // the answer state when the session judged it
    Answer later;  // after looking for a further while (a late answer changes it)
    Cause cause;   // what both front ends say (Cause::Ok: the clock is set)
    int judged_from_ms, judged_by_ms; // when it was judged, after the command
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The bounds after the command: never before ANSWER_MS for silence, well before it for a
// hang-up; the upper bounds leave room for a loaded machine.
const Case cases[] = {
    {"answers_at_once", {0, NEVER, NEVER}, false, Answer::Answered, Answer::Answered, Cause::Ok, 0, 1000},
    {"answers_just_in_time", {1800, NEVER, NEVER}, false, Answer::Answered, Answer::Answered, Cause::Ok, 1800,
     ANSWER_MS + 1000},
    {"silent", {NEVER, NEVER, NEVER}, false, Answer::Silent, Answer::Silent, Cause::Silent, ANSWER_MS,
     ANSWER_MS + 1000},
    {"answers_late", {3000, NEVER, NEVER}, false, Answer::Silent, Answer::AnsweredLate, Cause::Silent, ANSWER_MS,
     ANSWER_MS + 1000},
    {"hangs_up_while_waiting", {NEVER, 300, NEVER}, false, Answer::PortGone, Answer::PortGone, Cause::PortGone, 300,
     1000},
    {"unplugged_before_the_command", {NEVER, NEVER, 300}, false, Answer::Unwritable, Answer::Unwritable,
     Cause::Unwritable, NEVER, NEVER},
    {"no_such_port", {}, true, Answer::NotConnected, Answer::NotConnected, Cause::CannotOpen, NEVER, NEVER},
};

std::string port_of(const Case& c, const PtyRadio& radio)
{
    return c.missing ? "/nonexistent/ttyUSB9" : radio.path();
}

// A write to a pseudo-terminal whose far end has closed fails with EIO, and the sentence
// gives the system's reason; a read there only sees the end, which has no error number.
std::string sentence(const Case& c, const std::string& port)
{
    return failure_text(Failure{c.cause, port, c.missing ? comport::OpenError::Missing : comport::OpenError::Ok,
                                c.cause == Cause::Unwritable ? EIO : 0});
}

// The radio may notice the command late on a loaded machine, never early: the earliest
// moment is counted from the start, which comes at least the pause before the command.
void expect_judged_in_time(const Case& c, const PtyRadio& radio, Clock::time_point started,
                           Clock::time_point judged)
{
    const int ms = ms_after_command(radio, judged);
    if (c.judged_from_ms == NEVER) {
        EXPECT_EQ(ms, NEVER) << "no command reached the radio";
        return;
    }
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(judged - started).count(),
              CONNECT_PAUSE_MS + c.judged_from_ms)
        << "judged too early";
    EXPECT_LE(ms, c.judged_by_ms) << "judged too late";
}

class Session : public testsupport::AppFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        testsupport::script_kernel_clock(testsupport::SYNCHRONISED);
    }
};

TEST_P(Session, TheCommandLine)
{
    const Case& c = GetParam();
    PtyRadio radio(c.radio);
    const std::string port = port_of(c, radio);
    const char* argv[] = {"zorvsetime", "--set-time", "--port", port.c_str()};
    std::ostringstream out, err;
    const auto started = Clock::now();
    const int status = command_line(4, argv, out, err, nullptr);
    const auto returned = Clock::now();
    const std::string got = radio.stop();

    EXPECT_EQ(status, c.cause == Cause::Ok ? 0 : 1);
    EXPECT_EQ(err.str(), c.cause == Cause::Ok ? "" : "zorvsetime: " + sentence(c, port) + "\n");
    if (c.cause == Cause::Ok) {
        ASSERT_EQ(got.size(), 22u) << got;
        EXPECT_TRUE(testsupport::on_the_second(radio.commands()[1])) << "the clock is set once answered";
    } else {
        EXPECT_EQ(got, c.judged_from_ms == NEVER ? "" : CAT_Mode_Command) << "no clock command without an answer";
        expect_judged_in_time(c, radio, started, returned);
    }
    EXPECT_FALSE(radio_session().is_open()) << "the port is released";
}

TEST_P(Session, TheWindow)
{
    const Case& c = GetParam();
    PtyRadio radio(c.radio);
    const std::string port = port_of(c, radio);
    sel_comm_port->add(port.c_str());
    Fl::add_timeout(FIRST_TICK_MS / 1000.0, Process_One_Second_Freq_Update); // the tick has no say in the verdict
    const auto started = Clock::now();
    pick(port);
    ASSERT_TRUE(testsupport::run_until([] { return Waiting_for_Response == 0; }, 5)) << "the watchdog expires";
    const auto judged = Clock::now();

    EXPECT_EQ(radio_session().answer_state(), c.judged);
    expect_judged_in_time(c, radio, started, judged);
    EXPECT_TRUE(mainwin->visible());
    EXPECT_FALSE(infowin->visible()) << "the notice is gone";
    EXPECT_EQ(commswin->visible() != 0, c.judged != Answer::Answered) << "the port window unless it answered";
    EXPECT_EQ(bytes_read != 0, c.judged == Answer::Answered);
    EXPECT_EQ(failure_text(radio_session().failure()), c.judged == Answer::Answered ? "" : sentence(c, port))
        << "the command line's sentence";

    // A late answer is still recorded, and leaves the port window up.
    testsupport::run_until([&] { return radio_session().answer_state() == c.later; }, 3);
    testsupport::run_for(0.2);
    EXPECT_EQ(radio_session().answer_state(), c.later);
    EXPECT_EQ(bytes_read != 0, c.later == Answer::Answered || c.later == Answer::AnsweredLate);
    EXPECT_EQ(commswin->visible() != 0, c.judged != Answer::Answered);
    EXPECT_EQ(Fl::has_timeout(get_message) != 0, still_listening(c.later)) << "the poll stops once nothing can come";
    EXPECT_EQ(radio.stop(), c.judged_from_ms == NEVER ? "" : CAT_Mode_Command);
}

INSTANTIATE_TEST_SUITE_P(Radios, Session, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
