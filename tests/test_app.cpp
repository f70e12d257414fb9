// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application in-process, with several simulated radios: each radio is the far end
// of a pseudo-terminal that the test holds. Driven through the program's own functions
// and the toolkit loop.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <filesystem>
#include <regex>

#include <unistd.h>

#include <sys/timex.h>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "radio/messages.h"
#include "radio/ubitx_comm.h"
#include "settings/ubitx_status.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fake_adjtimex.h"
#include "tests/support/gui_env.h"
#include "tests/support/pty.h"
#include "tests/support/radio.h"
#include "tests/support/sysfs_fixture.h"

using testsupport::Pty;
using testsupport::PtyRadio;
using testsupport::run_until;

namespace {

class App : public testsupport::AppFixture {
protected:
    // Runs the program's loop with its tick until the watchdog has expired.
    static void until_watchdog_expires()
    {
        if (!Fl::has_timeout(Process_One_Second_Freq_Update))
            Fl::add_timeout(FIRST_TICK_MS / 1000.0, Process_One_Second_Freq_Update);
        ASSERT_TRUE(run_until([] { return Waiting_for_Response == 0; }, 5));
        Fl::wait(0.05);
    }
};

// Start-up shows the connecting notice alone: the main window waits for the watchdog's
// expiry. (The windows' titles are checked where a person sees them, end to end.)
TEST_F(App, StartUpShowsOnlyTheConnectingNotice)
{
    EXPECT_TRUE(built_hidden) << "building the windows shows none";
    ubitx_init_widgets(); // the first connection, to the saved port: none here
    EXPECT_TRUE(infowin->visible());
    for (Fl_Window* w : {mainwin, colorswin, commswin})
        EXPECT_FALSE(w->visible()) << w->label();
}

TEST_F(App, PortListHoldsNoneAndTheScannedPortsInTextOrder)
{
    testsupport::TempDir folder("zorv-dev");
    const std::string dev = folder.path;
    Pty usb, s1;
    ASSERT_EQ(symlink(usb.path().c_str(), (dev + "/ttyUSB0").c_str()), 0);
    ASSERT_EQ(symlink(s1.path().c_str(), (dev + "/ttyS1").c_str()), 0);
    auto listed = [] {
        std::vector<std::string> names;
        for (int i = 0; i < sel_comm_port->lsize(); ++i) {
            sel_comm_port->index(i);
            names.push_back(sel_comm_port->value());
        }
        return names;
    };
    init_port_combos(dev, "");
    EXPECT_EQ(listed(), (std::vector<std::string>{dev + "/ttyS1", dev + "/ttyUSB0", "NONE"}));
    init_port_combos(dev + "/missing", "");
    EXPECT_EQ(listed(), std::vector<std::string>{"NONE"}) << "each fill starts from a clean list";
}

TEST_F(App, ClockShowsUtcAndChangesOnlyWithTheSecond)
{
    time_t t0 = utc_now();
    Process_One_Second_Freq_Update(nullptr);
    time_t t1 = utc_now();
    std::string shown = Time_Display->value();
    EXPECT_TRUE(std::regex_match(shown, std::regex(R"(   \d{4} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
                                                   R"(\d{2} \d{2}:\d{2}:\d{2})")))
        << shown;
    char expect0[40], expect1[40];
    strftime(expect0, sizeof(expect0), "   %Y %b %d %H:%M:%S", gmtime(&t0));
    strftime(expect1, sizeof(expect1), "   %Y %b %d %H:%M:%S", gmtime(&t1));
    EXPECT_TRUE(shown == expect0 || shown == expect1) << shown << " vs UTC " << expect0;

    // A second tick within the same second leaves the text alone.
    for (int attempt = 0; attempt < 3; ++attempt) {
        last_time = utc_now();
        Time_Display->value("unchanged");
        Process_One_Second_Freq_Update(nullptr);
        if (utc_now() == last_time)
            break;
    }
    EXPECT_STREQ(Time_Display->value(), "unchanged");
}

TEST_F(App, ClockTooltipFollowsTheSystemClocksStateEachTick)
{
    struct Step {
        testsupport::KernelClock kernel;
        const char* tip;
    };
    const Step steps[] = {
        {{TIME_ERROR, STA_UNSYNC, 16000000, 16000000},
         "System clock NOT synchronised: the radio would copy a wrong time"},
        {{TIME_OK, STA_PLL, 2000, 30000}, "System clock synchronised, estimated error 2 ms"},
        {{TIME_OK, STA_PLL, 700, 30000}, "System clock synchronised, estimated error 0.7 ms"},
        {{-1, 0, 0, 0}, "System clock state unknown"},
    };
    for (const Step& s : steps) {
        testsupport::script_kernel_clock(s.kernel);
        last_time = utc_now(); // within the same second too
        Process_One_Second_Freq_Update(nullptr);
        ASSERT_TRUE(Time_Display->tooltip());
        EXPECT_STREQ(Time_Display->tooltip(), s.tip);
    }
}

TEST_F(App, EachConnectionIsJudgedByItsOwnAnswer)
{
    Pty late, silent;
    sel_comm_port->add(late.path().c_str());
    sel_comm_port->add(silent.path().c_str());

    pick(late.path());
    EXPECT_EQ(late.read_quiet(), "L0000000000");
    until_watchdog_expires();
    EXPECT_TRUE(commswin->visible()) << "no answer in time";

    // The answer comes late, while the port window shows: it is recorded...
    late.send("K");
    ASSERT_TRUE(run_until([] { return bytes_read != 0; }, 2));
    EXPECT_TRUE(commswin->visible()) << "...and the port window stays";

    // ...but it does not count for the next port, which never answers.
    pick(silent.path());
    EXPECT_FALSE(commswin->visible());
    EXPECT_EQ(silent.read_quiet(), "L0000000000");
    until_watchdog_expires();
    EXPECT_TRUE(commswin->visible()) << "a silent port brings the port window back";
    EXPECT_EQ(bytes_read, 0);
}

// The port window's pick decides where the next "Set Time" goes: the chosen radio gets the
// CAT-mode command and then the clock, on its second; the other radio gets nothing.
TEST_F(App, SwitchingRadiosWritesToTheChosenOneOnly)
{
    PtyRadio a, b;
    sel_comm_port->add(a.path().c_str());
    sel_comm_port->add(b.path().c_str());
    struct Step {
        PtyRadio* chosen;
        PtyRadio* other;
    };
    size_t sent_to_a = 0, sent_to_b = 0;
    for (Step s : {Step{&a, &b}, Step{&b, &a}, Step{&a, &b}}) {
        size_t& chosen_had = s.chosen == &a ? sent_to_a : sent_to_b;
        size_t& other_had = s.chosen == &a ? sent_to_b : sent_to_a;
        pick(s.chosen->path());
        EXPECT_EQ(progstatus.serial_port, s.chosen->path());
        Set_Time_Button_CB();
        const std::vector<PtyRadio::Command> got = s.chosen->commands(chosen_had + 2, 3);
        ASSERT_EQ(got.size(), chosen_had + 2);
        EXPECT_EQ(got[chosen_had].bytes, "L0000000000");
        EXPECT_TRUE(testsupport::on_the_second(got[chosen_had + 1]));
        chosen_had = got.size();
        EXPECT_EQ(s.other->commands().size(), other_had) << "nothing reaches the other radio";
    }
}

TEST_F(App, SetTimeSendsTheSecondThatJustBegan)
{
    PtyRadio radio(PtyRadio::Silent);
    progstatus.serial_port = radio.path();
    ASSERT_EQ(Init_Serial(), 0);
    timespec pressed;
    clock_gettime(CLOCK_REALTIME, &pressed);
    Set_Time_Button_CB();
    const std::vector<PtyRadio::Command> got = radio.commands(1, 3);
    ASSERT_EQ(got.size(), 1u) << radio.stop();
    EXPECT_TRUE(testsupport::on_the_second(got[0]));
    EXPECT_GT(got[0].utc.tv_sec, pressed.tv_sec) << "waits for a second that begins after the press";
}

TEST_F(App, PickingNoneReleasesThePortAndStillReconnects)
{
    Pty radio;
    sel_comm_port->add(radio.path().c_str());
    pick(radio.path());
    EXPECT_EQ(radio.read_quiet(), "L0000000000");
    radio.send("K");
    until_watchdog_expires();
    EXPECT_FALSE(commswin->visible());

    Information_Text_buffer->text("");
    pick("NONE");
    EXPECT_EQ(progstatus.serial_port, "NONE");
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_TRUE(serial.CheckPort(radio.path())) << "free for other programs";
    EXPECT_EQ(std::string(Information_Text_buffer->text()).rfind("ZORVSETIME  C O N N E C T I N G ", 0), 0u)
        << "the connecting notice showed again";
    Set_Time_Button_CB();
    EXPECT_EQ(radio.read_quiet(50), "") << "nothing more reaches the released radio";
    // Nothing to wait for: the port window is back as soon as the pause is over.
    until_watchdog_expires();
    EXPECT_TRUE(commswin->visible());
    EXPECT_FALSE(infowin->visible());
}

// Each attempt replaces the notice's text rather than adding to it: five lines, two empty.
TEST_F(App, EachAttemptShowsTheConnectingNoticeAfresh)
{
    Pty radio; // silent: the notice stays up for the answer wait
    progstatus.serial_port = radio.path();
    ASSERT_EQ(Init_Serial(), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Place_uBITX_Into_CAT_Mode();
        EXPECT_TRUE(infowin->visible());
        const std::string text = Information_Text_buffer->text();
        EXPECT_EQ(text.rfind("ZORVSETIME  C O N N E C T I N G ", 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
        EXPECT_NE(text.find("\n\n"), std::string::npos) << text;
        EXPECT_NE(Waiting_for_Response, 0);
        Information_Dismiss_Button_CB();
        EXPECT_FALSE(infowin->visible());
    }
}

TEST_F(App, ClosingTheMainWindowSavesAndHidesAllButThePortWindow)
{
    progstatus.serial_port = "/dev/ttyUSB7";
    mainwin->show();
    infowin->show();
    commswin->show();
    mainwin->do_callback(); // what the close box does
    EXPECT_FALSE(mainwin->visible());
    EXPECT_FALSE(infowin->visible());
    EXPECT_TRUE(commswin->visible());
    status loaded;
    loaded.loadLastState();
    EXPECT_EQ(loaded.serial_port, "/dev/ttyUSB7");
}

TEST_F(App, PortWindowTheExplanationFitsBetweenListAndClose)
{
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(sel_comm_port), static_cast<Fl_Widget*>(btn_close_comms_dialog)}) {
        EXPECT_EQ(w->window(), commswin);
        EXPECT_TRUE(w->x() >= 0 && w->y() >= 0 && w->x() + w->w() <= commswin->w() &&
                    w->y() + w->h() <= commswin->h())
            << "inside the window";
    }

    Fl_Box* e = port_explanation;
    ASSERT_EQ(e->parent(), commswin);
    EXPECT_GE(e->x(), 0);
    EXPECT_LE(e->x() + e->w(), commswin->w());
    EXPECT_GE(e->y(), sel_comm_port->y() + sel_comm_port->h()) << "below the list";
    EXPECT_LE(e->y() + e->h(), btn_close_comms_dialog->y()) << "above Close";
    EXPECT_TRUE(e->align() & FL_ALIGN_WRAP);
    EXPECT_TRUE(e->align() & FL_ALIGN_CLIP) << "an overlong device name never runs over Close";

    // Every explanation the window gives, as the program words it, for a port name of the
    // length users meet, measured with the box's own font. The port is no machine's own: the
    // advice for a denied port names the group that owns the device.
    using comport::OpenError;
    const std::string port = "/nonexist/ttyUSB10";
    std::vector<std::string> texts = {
        port_window_text({PortFound{port, OpenError::Ok, "Arduino (www.arduino.cc) Arduino Uno (2341:0043)", true}},
                         port, OpenError::Ok),
        port_window_text({}, "NONE", OpenError::Ok),
        port_window_text({PortFound{port, OpenError::Ok, "", false}}, "NONE", OpenError::Ok),
    };
    for (OpenError why : {OpenError::Missing, OpenError::BadPath, OpenError::NotAPort, OpenError::Denied,
                          OpenError::Busy, OpenError::Failed})
        texts.push_back(open_error_text(why, port));
    fl_font(e->labelfont(), e->labelsize());
    for (const std::string& text : texts) {
        int w = e->w(), h = 0;
        fl_measure(text.c_str(), w, h, 0);
        EXPECT_LE(w, e->w()) << text;
        EXPECT_LE(h, e->h()) << text;
    }
}

// The port window as the user meets it: the start-up scan of a folder of ports described
// by a device tree, a connection to the chosen port, and the window the watchdog opens.
// A pick is saved under a name that follows the adapter, which selects its port at the next
// start whatever the kernel calls it then; a name that points nowhere is "not there".
TEST_F(App, APickIsSavedUnderItsStableNameWhichFindsItsPortAfterRenumbering)
{
    testsupport::TempDir folder("zorv-dev");
    const std::string dev = folder.path, sys = dev + "/.sys", udev = dev + "/.udev";
    testsupport::SysfsFixture tree(sys);
    const std::string by_id = dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    tree.udev_record(udev, "ttyUSB1", {{"ID_SERIAL_SHORT", "A50285BI"}},
                     {"serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"});
    std::filesystem::create_directories(dev + "/serial/by-id");
    Pty radio, gps;
    ASSERT_EQ(symlink(radio.path().c_str(), (dev + "/ttyUSB1").c_str()), 0);
    ASSERT_EQ(symlink("../../ttyUSB1", by_id.c_str()), 0);

    init_port_combos(dev, sys, udev);
    pick(dev + "/ttyUSB1");
    EXPECT_EQ(progstatus.serial_port, by_id);
    EXPECT_EQ(radio.read_quiet(), CAT_Mode_Command) << "connected through the stable name";

    // The next start: a GPS took ttyUSB1, the radio is ttyUSB2 now.
    Close_Serial();
    for (const char* name : {"/ttyUSB1", "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"})
        std::filesystem::remove(dev + name);
    ASSERT_EQ(symlink(gps.path().c_str(), (dev + "/ttyUSB1").c_str()), 0);
    ASSERT_EQ(symlink(radio.path().c_str(), (dev + "/ttyUSB2").c_str()), 0);
    ASSERT_EQ(symlink("../../ttyUSB2", by_id.c_str()), 0);
    init_port_combos(dev, sys, udev);
    ubitx_init_widgets();
    EXPECT_EQ(std::string(sel_comm_port->value()), dev + "/ttyUSB2");
    EXPECT_EQ(radio.read_quiet(), CAT_Mode_Command);
    EXPECT_EQ(gps.read_quiet(), "") << "the GPS gets nothing";

    // Unplugged: the name points nowhere.
    Close_Serial();
    std::filesystem::remove(by_id);
    init_port_combos(dev, sys, udev);
    ubitx_init_widgets();
    until_watchdog_expires();
    EXPECT_STREQ(port_explanation->label(),
                 (by_id + " is not there: plug in the radio's USB cable, or choose another port.").c_str());
}

TEST_F(App, PortWindowSaysWhatThePortIsOrWhyTheRadioIsMissing)
{
    testsupport::TempDir folder("zorv-dev");
    const std::string dev = folder.path, sys = dev + "/.sys";
    testsupport::SysfsFixture tree(sys);
    const std::string bus = testsupport::SysfsFixture::usb_bus;
    tree.usb_device(bus + "/1-6", "16c0", "05e1", "ham@example.org", "uBITX CAT");
    tree.tty("ttyACM5", bus + "/1-6/1-6:1.0");

    Pty radio, held, homemade;
    Cserial holder(held.path());
    ASSERT_TRUE(holder.OpenPort()) << "another program's hold";
    const std::string busy = " is in use by another program: close that program, then try again.";
    const std::string nothing = "No serial ports found. Is the radio plugged in and switched on?";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // name in the folder, port behind it
        std::string chosen;                                     // the saved port, "" for none
        std::string label;
        std::string port; // in the list or not, as `listed` says
        bool listed;
    };
    const Case cases[] = {
        {"a silent USB radio", {{"ttyUSB0", radio.path()}}, "ttyUSB0",
         dev + "/ttyUSB0: QinHeng Electronics USB Serial (1a86:7523)", "ttyUSB0", true},
        {"first run, another program holds the radio", {{"ttyUSB0", held.path()}}, "",
         dev + "/ttyUSB0" + busy, "ttyUSB0", false},
        {"the saved port is held by another program", {{"ttyUSB0", held.path()}}, "ttyUSB0",
         dev + "/ttyUSB0" + busy, "ttyUSB0", false},
        {"nothing plugged in", {}, "", nothing, "ttyUSB0", false},
        {"the saved radio is unplugged, an empty UART slot is left", {{"ttyS4", radio.path()}}, "ttyUSB0", nothing,
         "ttyS4", false},
        {"a device whose name holds an @", {{"ttyACM5", homemade.path()}}, "ttyACM5",
         dev + "/ttyACM5: ham@@example.org uBITX CAT (16c0:05e1)", "ttyACM5", true},
    };
    for (const Case& c : cases) {
        SetUp();
        for (const auto& entry : std::filesystem::directory_iterator(dev))
            if (entry.path().filename().string().compare(0, 3, "tty") == 0)
                std::filesystem::remove(entry.path());
        for (const auto& l : c.links)
            ASSERT_EQ(symlink(l.second.c_str(), (dev + "/" + l.first).c_str()), 0);
        progstatus.serial_port = c.chosen.empty() ? "NONE" : dev + "/" + c.chosen;

        init_port_combos(dev, sys); // start-up: scan once, then connect
        ubitx_init_widgets();
        until_watchdog_expires();
        ASSERT_TRUE(commswin->visible()) << c.what << ": no answer, so the port window shows";
        EXPECT_STREQ(port_explanation->label(), c.label.c_str()) << c.what;
        bool listed = false;
        for (int i = 0; i < sel_comm_port->lsize(); ++i) {
            sel_comm_port->index(i);
            listed = listed || dev + "/" + c.port == sel_comm_port->value();
        }
        EXPECT_EQ(listed, c.listed) << c.what;
    }
    EXPECT_TRUE(holder.IsOpen());
}

} // namespace
