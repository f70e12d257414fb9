// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The clock past 2038-01-19 03:14:07 UTC, the last second a signed 32-bit count can hold:
// the UTC clock text, "Set Time"'s command and notice and the command line's, with the C
// library's clock moved there by a fake. Needs no display, so it also runs under an emulator
// on 32-bit ARM, where the count is 32 bits unless the build asks for 64.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <sys/timex.h>

#include <regex>
#include <sstream>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "app/window_controller.h"
#include "cli/command_line.h"
#include "radio/ubitx_comm.h"
#include "settings/ubitx_status.h"
#include "tests/support/fake_adjtimex.h"
#include "tests/support/fake_clock.h"
#include "tests/support/pty.h"
#include "tests/support/radio.h"

using testsupport::Pty;

namespace {

constexpr int64_t LAST_32BIT_SECOND = 2147483647; // 2038-01-19 03:14:07 UTC
constexpr int64_t LAST_U32_SECOND = 4294967295;   // 2106-02-07 06:28:15 UTC

class Past2038 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        attach_controller(controller);
        make_windows();
    }
    void SetUp() override { testsupport::script_kernel_clock(testsupport::SYNCHRONISED); }
    void TearDown() override
    {
        testsupport::restore_utc_clock();
        // No display here: the port list, which measures its text, is left alone.
        Fl::remove_timeout(Process_One_Second_Freq_Update);
        radio_session().close();
        controller.reset();
    }
    static inline RadioSession session{platform::PortRole::Window};
    static inline WindowController controller{session};
};

TEST_F(Past2038, ClockTextShowsTheUtcDateAndTime)
{
    struct Case {
        int64_t second;
        const char* shown;
    };
    const Case cases[] = {
        {LAST_32BIT_SECOND, "   2038 Jan 19 03:14:07"},
        {LAST_32BIT_SECOND + 1, "   2038 Jan 19 03:14:08"},
        {LAST_32BIT_SECOND + 1 + 86400 * 365, "   2039 Jan 19 03:14:08"},
        {LAST_U32_SECOND + 1, "   2106 Feb 07 06:28:16"},
    };
    for (const Case& c : cases) {
        // At the start of the second: a whole second to read it in.
        testsupport::move_utc_clock(c.second, 0);
        Process_One_Second_Freq_Update(nullptr);
        EXPECT_STREQ(Time_Display->value(), c.shown) << c.second;
        EXPECT_EQ(int64_t(current_time), c.second);
    }
}

// "Set Time" without its windows (no display here): the command and the notice's date.
TEST_F(Past2038, SetTimeSendsTheSecondAfterTheBoundary)
{
    struct Case {
        int64_t last;
        const char* notice;
    };
    const Case cases[] = {
        {LAST_32BIT_SECOND, "Radio clock set to 2038-01-19 03:14:08 UTC"},
        {LAST_U32_SECOND, "Radio clock set to 2106-02-07 06:28:16 UTC"},
    };
    for (const Case& c : cases) {
        Pty radio;
        progstatus.serial_port = radio.path();
        ASSERT_EQ(Init_Serial(), 0);
        testsupport::move_utc_clock(c.last, 700000000);
        const Set_Time_Result result = set_radio_clock();
        EXPECT_EQ(radio.read_quiet(), "T" + std::to_string(c.last + 1)) << "pressed in second " << c.last;
        EXPECT_EQ(result.notice, c.notice);
        radio_session().close();
    }
}

TEST_F(Past2038, CommandLineSetsTheRadioAfterTheBoundary)
{
    testsupport::PtyRadio radio;
    // It pauses a second for the radio, then waits for the next boundary: 03:14:08.
    testsupport::move_utc_clock(LAST_32BIT_SECOND - 1, 500000000);
    std::string port = radio.path();
    const char* argv[] = {"zorvsetime", "--set-time", "--port", port.c_str()};
    std::ostringstream out, err;
    int status = command_line(4, argv, out, err, nullptr);

    ASSERT_EQ(status, 0) << err.str();
    EXPECT_EQ(radio.stop(), std::string(CAT_Mode_Command) + "T2147483648");
    EXPECT_TRUE(testsupport::on_the_second(radio.commands().back()));
    EXPECT_TRUE(std::regex_match(out.str(), std::regex("System clock synchronised, estimated error 2 ms\n"
                                                       "Radio clock set to 2038-01-19 03:14:08 UTC; the command "
                                                       "was written \\d+\\.\\d\\d ms after that second began\n"
                                                       "Waited for the second at [^\n]*\n")))
        << out.str();
}

} // namespace
