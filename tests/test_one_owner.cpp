// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One owner for a port: the window and a --set-time run (the plug-in set's service) tell
// each other's hold from its mark, never by opening the port, and never fight over it.
#include <gtest/gtest.h>

// Before the toolkit's headers, whose window-system macros (Status) it would meet.
#include "cli/auto_set.h"

#include <FL/Fl.H>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "cli/command_line.h"
#include "platform/platform.h"
#include "radio/messages.h"
#include "radio/session.h"
#include "radio/ubitx_comm.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fake_adjtimex.h"
#include "tests/support/gui_env.h"
#include "tests/support/pty.h"
#include "tests/support/radio.h"
#include "tests/support/sysfs_fixture.h"
#include "tests/support/temp_dir.h"

using platform::PortRole;
using testsupport::Pty;
using testsupport::PtyRadio;
using testsupport::run_until;

namespace {

// The mark is seen under any name of the device, only in its own role, and goes with its
// holder; nothing that is not a port, or a mark file planted as a link, gives a mark.
TEST(PortClaim, SeenUnderAnyNameInItsRoleOnlyAndGoneWithItsHolder)
{
    Pty port;
    testsupport::TempDir folder("zorv-claim");
    const std::string link = folder.path + "/ttyUSB0";
    ASSERT_EQ(symlink(port.path().c_str(), link.c_str()), 0);

    for (PortRole role : {PortRole::Window, PortRole::SetTime}) {
        const PortRole other = role == PortRole::Window ? PortRole::SetTime : PortRole::Window;
        EXPECT_FALSE(platform::port_claimed(port.path(), role));
        {
            platform::PortClaim claim = platform::claim_port(port.path(), role);
            ASSERT_TRUE(claim.held());
            EXPECT_TRUE(platform::port_claimed(port.path(), role));
            EXPECT_TRUE(platform::port_claimed(link, role)) << "another name of the same device";
            EXPECT_FALSE(platform::port_claimed(port.path(), other));
            platform::PortClaim moved = std::move(claim);
            EXPECT_TRUE(platform::port_claimed(port.path(), role)) << "a move keeps it";
        }
        EXPECT_FALSE(platform::port_claimed(port.path(), role)) << "gone with its holder";
    }

    const std::string file = folder.path + "/plain";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    for (const std::string& not_a_port : {file, folder.path, folder.path + "/missing"})
        EXPECT_FALSE(platform::claim_port(not_a_port, PortRole::Window).held()) << not_a_port;

    // Someone else's link where the mark would be: not followed, neither to make it nor to read it.
    struct stat st;
    ASSERT_EQ(stat(port.path().c_str(), &st), 0);
    char mark[128];
    snprintf(mark, sizeof mark, "/dev/shm/zorvsetime-port-%u.%u-%x.%x.%llu-window", major(st.st_rdev),
             minor(st.st_rdev), major(st.st_dev), minor(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    const std::string target = folder.path + "/target";
    ASSERT_EQ(symlink(target.c_str(), mark), 0);
    EXPECT_FALSE(platform::claim_port(port.path(), PortRole::Window).held());
    EXPECT_FALSE(platform::port_claimed(port.path(), PortRole::Window));
    EXPECT_FALSE(std::filesystem::exists(target)) << "nothing made through the link";
    unlink(mark);
}

class OneOwner : public testsupport::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        testsupport::script_kernel_clock(testsupport::SYNCHRONISED);
    }
    static bool ticking_until(const std::function<bool()>& pred, double seconds)
    {
        if (!Fl::has_timeout(Process_One_Second_Freq_Update))
            Fl::add_timeout(FIRST_TICK_MS / 1000.0, Process_One_Second_Freq_Update);
        return run_until(pred, seconds);
    }
    static int set_time(const std::string& port, std::string& out, std::string& err)
    {
        const char* argv[] = {"zorvsetime", "--set-time", "--port", port.c_str()};
        std::ostringstream o, e;
        const int status = command_line(4, argv, o, e, nullptr);
        out = o.str();
        err = e.str();
        return status;
    }
};

// The command line finds the window's port: it names the window and sends nothing. (A radio
// of the plug-in set it leaves to the window with status 0: the real service, in .ci/vm.)
TEST_F(OneOwner, TheCommandLineNamesTheWindowThatHoldsThePort)
{
    PtyRadio radio;
    sel_comm_port->add(radio.path().c_str());
    pick(radio.path());
    ASSERT_TRUE(ticking_until([] { return Waiting_for_Response == 0; }, 5));
    ASSERT_EQ(radio_session().answer_state(), Answer::Answered);

    std::string out, err;
    EXPECT_EQ(set_time(radio.path(), out, err), 1);
    EXPECT_EQ(err, "zorvsetime: " + held_by_window_text(radio.path()) + "\n");
    EXPECT_EQ(radio.stop(), CAT_Mode_Command) << "only the window's command reached the radio";
}

// The window finds the port held by a --set-time run: its line says so, and it connects by
// itself once the run lets go, without a click and without the connecting notice.
TEST_F(OneOwner, TheWindowConnectsOnceSetTimeLetsGo)
{
    PtyRadio radio;
    auto service = std::make_unique<RadioSession>(PortRole::SetTime);
    ASSERT_EQ(service->open(radio.path()).cause, Cause::Ok);
    sel_comm_port->add(radio.path().c_str());
    pick(radio.path());
    ASSERT_TRUE(ticking_until([] { return Waiting_for_Response == 0; }, 5));
    EXPECT_TRUE(commswin->visible());
    EXPECT_STREQ(port_explanation->label(), as_sentence(held_by_set_time_text(radio.path())).c_str());
    ticking_until([] { return false; }, 1.5);
    EXPECT_TRUE(radio.commands().empty()) << "nothing is opened while it is held";

    service.reset();
    ASSERT_TRUE(ticking_until([] { return radio_session().answer_state() == Answer::Answered; }, 4))
        << "connected once the run let go";
    ASSERT_TRUE(ticking_until([] { return Waiting_for_Response == 0; }, 1));
    EXPECT_STREQ(port_explanation->label(), connected_text(radio.path()).c_str());
    EXPECT_EQ(radio.stop(), CAT_Mode_Command);
}

// A radio on an adapter of the plug-in set is set by the window once it answers, as the
// service would set it: at once with a synchronised clock, and only once the clock is
// synchronised otherwise. Any other adapter waits for "Set Time".
TEST_F(OneOwner, TheWindowSetsAPlugInSetRadioOnceItAnswers)
{
    struct Case {
        const char* what;
        bool chosen;
        bool synchronised;
    };
    const Case cases[] = {
        {"chosen, clock synchronised", true, true},
        {"chosen, clock synchronised later", true, false},
        {"not chosen", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        testsupport::script_kernel_clock(c.synchronised ? testsupport::SYNCHRONISED : testsupport::UNSYNCHRONISED);
        testsupport::TempDir folder("zorv-dev");
        const std::string dev = folder.path, sys = dev + "/.sys", udev = dev + "/.udev";
        testsupport::SysfsFixture tree(sys);
        std::vector<std::pair<std::string, std::string>> props = {{"ID_SERIAL_SHORT", "A50285BI"}};
        if (c.chosen)
            props.push_back({"SYSTEMD_WANTS", "zorvsetime-set-time@ttyUSB1.service"});
        tree.udev_record(udev, "ttyUSB1", props, {});
        PtyRadio radio;
        ASSERT_EQ(symlink(radio.path().c_str(), (dev + "/ttyUSB1").c_str()), 0);
        EXPECT_EQ(auto_set_chosen(dev + "/ttyUSB1", AutoSetPlaces{dev, sys, udev, "", ""}), c.chosen);

        init_port_combos(dev, sys, udev);
        pick(dev + "/ttyUSB1");
        ASSERT_TRUE(ticking_until([] { return Waiting_for_Response == 0; }, 5));
        ticking_until([] { return false; }, 1.5);
        EXPECT_EQ(radio.commands().size(), c.chosen && c.synchronised ? 2u : 1u);
        if (!c.synchronised) {
            testsupport::script_kernel_clock(testsupport::SYNCHRONISED);
            ticking_until([] { return false; }, 1.5);
        }
        const std::vector<PtyRadio::Command> got = radio.commands(c.chosen ? 2 : 1, 1);
        ASSERT_EQ(got.size(), c.chosen ? 2u : 1u);
        if (c.chosen) {
            EXPECT_TRUE(testsupport::on_the_second(got[1]));
            EXPECT_EQ(notice_text().rfind("Radio clock set to ", 0), 0u) << notice_text();
        }
        ticking_until([] { return false; }, 1.2);
        EXPECT_EQ(radio.commands().size(), got.size()) << "once per connection";
        radio_session().close();
    }
}

} // namespace
