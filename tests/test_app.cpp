// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application in-process, with several simulated radios: each radio is the far end
// of a pseudo-terminal that the test holds. Driven through the program's own functions
// and the toolkit loop.
#include <gtest/gtest.h>

#include <cerrno>

#include <FL/Fl.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <filesystem>
#include <regex>
#include <sstream>

#include <unistd.h>

#include <sys/timex.h>

#include "app/main_menu.h"
#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "cli/command_line.h"
#include "radio/messages.h"
#include "radio/session.h"
#include "radio/ubitx_comm.h"
#include "settings/ubitx_status.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fake_adjtimex.h"
#include "tests/support/gui_env.h"
#include "tests/support/held_port.h"
#include "tests/support/pty.h"
#include "tests/support/radio.h"
#include "tests/support/sysfs_fixture.h"

// Last: the window system's header and its macros.
#include <FL/x.H>

using testsupport::Pty;
using testsupport::PtyRadio;
using testsupport::run_until;

namespace {

class App : public testsupport::AppFixture {
protected:
    // Runs the program's loop with its tick until `pred` holds or the time is up.
    static bool ticking_until(const std::function<bool()>& pred, double seconds)
    {
        if (!Fl::has_timeout(Process_One_Second_Freq_Update))
            Fl::add_timeout(FIRST_TICK_MS / 1000.0, Process_One_Second_Freq_Update);
        return run_until(pred, seconds);
    }
    // Presses as a second begins: a press that waits for the next second ends in a later one,
    // a press that does not ends in the same, however busy the machine (short of a stall of
    // most of a second).
    static bool ends_in_the_second_it_began(void (*press)())
    {
        platform::sleep_until({platform::utc_time().sec + 1, 1000000});
        const int64_t began = platform::utc_time().sec;
        press();
        return platform::utc_time().sec == began;
    }
    // Runs the program's loop with its tick until the watchdog has expired.
    static void until_watchdog_expires()
    {
        ASSERT_TRUE(ticking_until([] { return Waiting_for_Response == 0; }, 5));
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
        const std::string tip = Time_Display->tooltip();
        EXPECT_EQ(tip.substr(0, tip.find('\n')), s.tip);
        // And the way to the menu and the port window, which have no control of their own.
        EXPECT_NE(tip.find("Right-click here (or press Shift+F10 or the Menu key) for the menu"), std::string::npos)
            << tip;
        EXPECT_NE(tip.find("; P chooses the port at once"), std::string::npos) << tip;
    }
}

// The clock's state is in its tooltip, so the tooltip stays up while the pointer rests on the
// clock, past the 12 s after which FLTK 1.4 hides a tooltip by itself; the tick goes on.
TEST_F(App, TheClocksTooltipStaysWhileThePointerRestsOnIt)
{
    const auto tooltip_shown = [] {
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
            if (w != mainwin && w != infowin && w != colorswin && w != commswin && w->visible())
                return true;
        return false;
    };
    mainwin->show();
    testsupport::run_for(0.2);
    Process_One_Second_Freq_Update(nullptr);
    Fl::e_x_root = mainwin->x() + Time_Display->x() + 10, Fl::e_y_root = mainwin->y() + Time_Display->y() + 10;
    Fl::belowmouse(Time_Display);
    Fl_Tooltip::enter(Time_Display); // what the pointer's arrival does
    ASSERT_TRUE(run_until(tooltip_shown, Fl_Tooltip::delay() + 2.0));
    testsupport::run_for(13.0);
    EXPECT_TRUE(tooltip_shown());
    Fl_Tooltip::exit(Time_Display); // and its leaving takes it down
    EXPECT_TRUE(run_until([&] { return !tooltip_shown(); }, 1.0));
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
    for (Step s : {Step{&a, &b}, Step{&b, &a}, Step{&a, &b}}) {
        const size_t chosen_had = s.chosen->commands().size(), other_had = s.other->commands().size();
        pick(s.chosen->path());
        EXPECT_EQ(progstatus.serial_port, s.chosen->path());
        ASSERT_TRUE(run_until([] { return radio_session().answer_state() == Answer::Answered; }, 3));
        Set_Time_Button_CB();
        const std::vector<PtyRadio::Command> got = s.chosen->commands(chosen_had + 2, 3);
        ASSERT_EQ(got.size(), chosen_had + 2);
        EXPECT_EQ(got[chosen_had].bytes, "L0000000000");
        EXPECT_TRUE(testsupport::on_the_second(got[chosen_had + 1]));
        EXPECT_EQ(s.other->commands().size(), other_had) << "nothing reaches the other radio";
    }
}

TEST_F(App, SetTimeSendsTheSecondThatJustBegan)
{
    PtyRadio radio;
    sel_comm_port->add(radio.path().c_str());
    pick(radio.path());
    ASSERT_TRUE(run_until([] { return radio_session().answer_state() == Answer::Answered; }, 3));
    timespec pressed;
    clock_gettime(CLOCK_REALTIME, &pressed);
    Set_Time_Button_CB();
    const std::vector<PtyRadio::Command> got = radio.commands(2, 3);
    ASSERT_EQ(got.size(), 2u) << radio.stop();
    EXPECT_TRUE(testsupport::on_the_second(got[1]));
    EXPECT_GT(got[1].utc.tv_sec, pressed.tv_sec) << "waits for a second that begins after the press";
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
    EXPECT_FALSE(radio_session().is_open());
    EXPECT_TRUE(Cserial().CheckPort(radio.path())) << "free for other programs";
    EXPECT_EQ(notice_text().rfind("ZORVSETIME  C O N N E C T I N G ", 0), 0u)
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
        const std::string text = notice_text();
        EXPECT_EQ(text.rfind("ZORVSETIME  C O N N E C T I N G ", 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
        EXPECT_NE(text.find("\n\n"), std::string::npos) << text;
        EXPECT_NE(Waiting_for_Response, 0);
        Information_Dismiss_Button_CB();
        EXPECT_FALSE(infowin->visible());
    }
}

// The close box of the main window ends the program, whatever else is open or under way:
// no window stays, and none comes back.
TEST_F(App, ClosingTheMainWindowSavesAndEndsTheProgram)
{
    progstatus.serial_port = "/dev/ttyUSB7";
    mainwin->show();
    infowin->show();
    commswin->show();
    window_controller().enter_connecting(); // a connection attempt still waits for its verdict
    mainwin->do_callback();   // what the close box does
    EXPECT_EQ(Fl::first_window(), nullptr) << "every window hidden, so the event loop ends";
    status loaded;
    loaded.loadLastState();
    EXPECT_EQ(loaded.serial_port, "/dev/ttyUSB7");

    // What would show a window otherwise: the watchdog's verdict, a press, a notice.
    get_message(nullptr);
    Set_Time_Button_CB();
    Show_Notice("late", Notice::Stays);
    testsupport::run_for(0.1);
    EXPECT_EQ(Fl::first_window(), nullptr);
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
    platform::PortDevice arduino;
    arduino.kind = platform::PortDevice::Usb;
    arduino.name = "Arduino (www.arduino.cc) Arduino Uno";
    arduino.vendor = "2341";
    arduino.product = "0043";
    std::vector<std::string> texts = {
        port_window_text({PortFound{port, OpenError::Ok, arduino, true}}, port, Failure{}),
        port_window_text({}, "NONE", Failure{}),
        port_window_text({PortFound{port, OpenError::Ok, {}, false}}, "NONE", Failure{}),
        as_sentence(failure_text(Failure{Cause::Silent, port})),
        as_sentence(failure_text(Failure{Cause::PortGone, port})),
        // With what the system says: the holder of a busy port, its words for another failure.
        open_error_text(OpenError::Busy, port, 0, {{4194304, "zorvsetime", true}}),
        open_error_text(OpenError::Failed, port, EIO),
    };
    for (OpenError why : {OpenError::Missing, OpenError::BadPath, OpenError::NotAPort, OpenError::Denied,
                          OpenError::Busy, OpenError::Failed})
        texts.push_back(open_error_text(why, port));
    commswin->show();
    testsupport::run_for(0.2);
    commswin->make_current(); // measured as the window draws, at the screen's scale
    fl_font(e->labelfont(), e->labelsize());
    for (const std::string& text : texts) {
        int w = e->w(), h = 0;
        fl_measure(text.c_str(), w, h, 0);
        EXPECT_LE(w, e->w()) << text;
        EXPECT_LE(h, e->h()) << text;
    }
}

// Every label and the clock's text fit their boxes at the screen's scale. FLTK 1.4 scales the
// windows (FLTK_SCALING_FACTOR, a HiDPI screen, Ctrl +/-): a font drawn at twice the size is not
// exactly twice as wide, so a text that fits at 1 may be cut at 1.5 or 2. CTest runs this at
// each scale; FLTK 1.3 draws at 1 whatever it is told.
TEST_F(App, EveryTextFitsItsBoxAtTheScreensScale)
{
    for (Fl_Window* win : {mainwin, infowin, commswin}) {
        SCOPED_TRACE(win->label());
        win->show();
        testsupport::run_for(0.2);
#if FL_API_VERSION >= 10400
        // The scale the run is for (CTest sets FLTK_SCALING_FACTOR and says which).
        if (const char* expected = getenv("ZORV_SCREEN_SCALE")) {
            EXPECT_FLOAT_EQ(Fl::screen_scale(win->screen_num()), static_cast<float>(atof(expected)));
        }
#endif
        win->make_current(); // measured as this window draws, at its scale
        for (int i = 0; i < win->children(); ++i) {
            const Fl_Widget* c = win->child(i);
            if (!c->visible() || !c->label() || !*c->label() || c->labeltype() != FL_NORMAL_LABEL)
                continue;
            SCOPED_TRACE(c->label());
            fl_font(c->labelfont(), c->labelsize());
            int w = 0, h = 0;
            fl_measure(c->label(), w, h, 0);
            if (c->align() & FL_ALIGN_LEFT && !(c->align() & FL_ALIGN_INSIDE)) {
                EXPECT_LE(w, c->x()) << "room left of the widget, in the window";
            } else if (!(c->align() & FL_ALIGN_WRAP)) {
                EXPECT_LE(w, c->w() - Fl::box_dw(c->box()));
                EXPECT_LE(h, c->h());
            }
        }
    }
    // The clock's widest text: each month's name, with wide digits.
    fl_font(Time_Display->textfont(), Time_Display->textsize());
    mainwin->make_current();
    const int room = Time_Display->w() - Fl::box_dw(Time_Display->box());
    for (int month = 0; month < 12; ++month) {
        struct tm t = {};
        t.tm_year = 2088 - 1900, t.tm_mon = month, t.tm_mday = 28, t.tm_hour = 20, t.tm_min = 58, t.tm_sec = 58;
        char text[64];
        strftime(text, sizeof(text), "   %Y %b %d %H:%M:%S", &t);
        EXPECT_LE(fl_width(text), room) << text;
    }
}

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
    radio_session().close();
    for (const char* name : {"/ttyUSB1", "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"})
        std::filesystem::remove(dev + name);
    ASSERT_EQ(symlink(gps.path().c_str(), (dev + "/ttyUSB1").c_str()), 0);
    ASSERT_EQ(symlink(radio.path().c_str(), (dev + "/ttyUSB2").c_str()), 0);
    ASSERT_EQ(symlink("../../ttyUSB2", by_id.c_str()), 0);
    init_port_combos(dev, sys, udev);
    ubitx_init_widgets();
    through_the_pause();
    EXPECT_EQ(std::string(sel_comm_port->value()), dev + "/ttyUSB2");
    EXPECT_EQ(radio.read_quiet(), CAT_Mode_Command);
    EXPECT_EQ(gps.read_quiet(), "") << "the GPS gets nothing";

    // Unplugged: the name points nowhere.
    radio_session().close();
    std::filesystem::remove(by_id);
    init_port_combos(dev, sys, udev);
    ubitx_init_widgets();
    through_the_pause();
    until_watchdog_expires();
    EXPECT_STREQ(port_explanation->label(),
                 (by_id + " is not there: plug in the radio's USB cable, or choose another port.").c_str());
}

// The port window as the user meets it: the start-up scan of a folder of ports described
// by a device tree, a connection to the chosen port, and the window that opens when no radio
// answered, or that the user opens (right-click or P) when one did.
TEST_F(App, PortWindowSaysWhatThePortIsOrWhyTheRadioIsMissing)
{
    testsupport::TempDir folder("zorv-dev");
    const std::string dev = folder.path, sys = dev + "/.sys";
    testsupport::SysfsFixture tree(sys);
    const std::string bus = testsupport::SysfsFixture::usb_bus;
    tree.usb_device(bus + "/1-6", "16c0", "05e1", "ham@example.org", "uBITX CAT");
    tree.tty("ttyACM5", bus + "/1-6/1-6:1.0");

    Pty radio, held, homemade;
    testsupport::HeldElsewhere holder(held.path());
    ASSERT_TRUE(holder.held()) << "another program's hold";
    const std::string busy =
        " is in use by " + holder.name() + " (process " + std::to_string(holder.pid()) +
        "): close that program, then try again.";
    const std::string nothing = "No serial ports found. Is the radio plugged in and switched on?";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // name in the folder, port behind it
        std::string chosen;                                     // the saved port, "" for none
        Pty* answers;                                           // the radio that answers, if any
        std::string label;
        std::string port; // in the list or not, as `listed` says
        bool listed;
    };
    const Case cases[] = {
        {"a USB radio", {{"ttyUSB0", radio.path()}}, "ttyUSB0", &radio,
         dev + "/ttyUSB0: QinHeng Electronics USB Serial (1a86:7523)", "ttyUSB0", true},
        {"a silent USB radio", {{"ttyUSB0", radio.path()}}, "ttyUSB0", nullptr,
         "The radio did not answer on " + dev +
             "/ttyUSB0 within 2 seconds: check that it is switched on and that the USB cable carries data.",
         "ttyUSB0", true},
        {"first run, another program holds the radio", {{"ttyUSB0", held.path()}}, "", nullptr,
         dev + "/ttyUSB0" + busy, "ttyUSB0", false},
        {"the saved port is held by another program", {{"ttyUSB0", held.path()}}, "ttyUSB0", nullptr,
         dev + "/ttyUSB0" + busy, "ttyUSB0", false},
        {"nothing plugged in", {}, "", nullptr, nothing, "ttyUSB0", false},
        {"the saved radio is unplugged, an empty UART slot is left", {{"ttyS4", radio.path()}}, "ttyUSB0", nullptr,
         nothing, "ttyS4", false},
        {"a device whose name holds an @", {{"ttyACM5", homemade.path()}}, "ttyACM5", &homemade,
         dev + "/ttyACM5: ham@@example.org uBITX CAT (16c0:05e1)", "ttyACM5", true},
    };
    for (const Case& c : cases) {
        at_rest(); // each case starts from rest, as the first does
        for (const auto& entry : std::filesystem::directory_iterator(dev))
            if (entry.path().filename().string().compare(0, 3, "tty") == 0)
                std::filesystem::remove(entry.path());
        for (const auto& l : c.links)
            ASSERT_EQ(symlink(l.second.c_str(), (dev + "/" + l.first).c_str()), 0);
        progstatus.serial_port = c.chosen.empty() ? "NONE" : dev + "/" + c.chosen;

        init_port_combos(dev, sys); // start-up: scan once, then connect
        ubitx_init_widgets();
        if (c.answers)
            c.answers->send("K");
        until_watchdog_expires();
        ASSERT_NE(commswin->visible() != 0, c.answers != nullptr) << c.what << ": the port window shows without an answer";
        if (c.answers)
            open_comms_dialog(); // what a right-click or P does
        EXPECT_STREQ(port_explanation->label(), c.label.c_str()) << c.what;
        bool listed = false;
        for (int i = 0; i < sel_comm_port->lsize(); ++i) {
            sel_comm_port->index(i);
            listed = listed || dev + "/" + c.port == sel_comm_port->value();
        }
        EXPECT_EQ(listed, c.listed) << c.what;
    }
}

// Every press is answered: the second the radio's clock was set to, in a notice that goes by
// itself, or that stays while this computer's clock is not known to be right.
TEST_F(App, SetTimeSaysWhatItSetInANotice)
{
    struct Case {
        const char* what;
        testsupport::KernelClock kernel;
        bool doubtful; // the notice says so, and stays
    };
    const Case cases[] = {
        {"synchronised", {TIME_OK, STA_PLL, 2000, 30000}, false},
        {"not synchronised", {TIME_ERROR, STA_UNSYNC, 16000000, 16000000}, true},
        {"state unknown", {-1, 0, 0, 0}, false},
    };
    Pty radio;
    answered_on(radio);
    mainwin->show();
    testsupport::run_for(0.2); // mapped where it goes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::script_kernel_clock(c.kernel);
        const auto pressed = std::chrono::steady_clock::now();
        Set_Time_Button_CB();
        const std::string got = radio.read_quiet();
        ASSERT_TRUE(std::regex_match(got, std::regex(R"(T\d{10})"))) << got;
        const time_t second = std::stoll(got.substr(1));
        char when[32];
        strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S", gmtime(&second));
        const std::string set = std::string("Radio clock set to ") + when + " UTC";
        const std::string but = ", but this computer's clock is not synchronised: ";
        ASSERT_TRUE(infowin->visible());
        const std::string text = notice_text();
        EXPECT_EQ(c.doubtful ? text.substr(0, set.size() + but.size()) : text, c.doubtful ? set + but : set);
        EXPECT_GE(infowin->y(), mainwin->y() + mainwin->h()) << "the main window stays in view";
        // From the next tick on, the clock's tooltip says how the press's wait had its priority.
        Process_One_Second_Freq_Update(nullptr);
        const std::string tip = Time_Display->tooltip() ? Time_Display->tooltip() : "";
        EXPECT_NE(tip.find(geteuid() == 0 ? "\nThe last press waited for the second at real-time priority (own right)\n"
                                          : "\nThe last press waited for the second at normal priority: "),
                  std::string::npos)
            << tip;

        const bool hid = run_until([] { return !infowin->visible(); }, NOTICE_HIDE_MS / 1000.0 + 1.0);
        const double shown_for = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
        EXPECT_EQ(hid, !c.doubtful);
        if (hid) {
            EXPECT_GE(shown_for, NOTICE_HIDE_MS / 1000.0 - 0.05);
        }
        Information_Dismiss_Button_CB(); // what Dismiss does
    }
}

// A notice that stays is the user's to close: the one it replaced, which would have hidden
// itself, does not take it along, nor does the watchdog, which takes the connecting notice down.
TEST_F(App, ANoticeThatStaysIsLeftToTheUser)
{
    Show_Notice("first", Notice::HidesItself);
    testsupport::run_for(0.1);
    Show_Notice("second", Notice::Stays);
    window_controller().enter_connecting();
    through_the_pause();
    get_message(nullptr); // the watchdog's verdict
    testsupport::run_for(NOTICE_HIDE_MS / 1000.0 + 0.3);
    EXPECT_TRUE(infowin->visible());
    EXPECT_EQ(notice_text(), "second");
}

// A notice is the main window's own: a transient of it (kept above it, and placed by it where
// a window's coordinates count for nothing, as on Wayland), even with the port window in front.
TEST_F(App, ANoticeBelongsToTheMainWindow)
{
    mainwin->show();
    commswin->show();
    testsupport::run_for(0.2);
    for (const Notice how : {Notice::HidesItself, Notice::Stays}) {
        Fl::first_window(commswin); // in front, as after a click there
        ASSERT_EQ(Fl::first_window(), commswin);
        Show_Notice("set", how);
        testsupport::run_for(0.1);
        ASSERT_TRUE(infowin->shown());
        Window parent = 0;
        EXPECT_TRUE(XGetTransientForHint(fl_display, fl_xid(infowin), &parent));
        EXPECT_EQ(parent, fl_xid(mainwin));
        Information_Dismiss_Button_CB();
    }
}

// A name enters three ways, and each names the same port: the settings file, --port, and a
// name typed into the port list.
TEST_F(App, APortNameMeansTheSamePortWhereverItIsGiven)
{
    for (const char* name : {"ttyZORV9", "rfcommZORV9", "/dev/ttyZORV9", "NONE"}) {
        SCOPED_TRACE(name);
        const std::string expected = std::string(name).find('/') == std::string::npos && std::string(name) != "NONE"
                                         ? std::string("/dev/") + name
                                         : std::string(name);
        status saved;
        saved.serial_port = name;
        ASSERT_TRUE(saved.saveLastState());
        status loaded;
        loaded.loadLastState();
        EXPECT_EQ(loaded.serial_port, expected) << "the settings";
        if (expected == "NONE")
            continue;

        std::ostringstream out, err;
        const char* argv[] = {"zorvsetime", "--set-time", "--force", "--port", name};
        EXPECT_NE(command_line(5, argv, out, err, saved_serial_port), 0);
        EXPECT_NE(err.str().find(expected + " is not there"), std::string::npos) << "the command line: " << err.str();

        choose_typed_port(name);
        EXPECT_NE(std::string(port_explanation->label()).find(expected + " is not there"), std::string::npos)
            << "the port window: " << port_explanation->label();
    }
}

// With no port, a press waits for nothing and sends nothing: the port window opens, and its
// line says what to do.
TEST_F(App, SetTimeWithoutAPortOpensThePortWindow)
{
    testsupport::TempDir folder("zorv-dev");
    Pty radio;
    ASSERT_EQ(symlink(radio.path().c_str(), (folder.path + "/ttyUSB0").c_str()), 0);
    init_port_combos(folder.path, "");
    mainwin->show();
    EXPECT_TRUE(ends_in_the_second_it_began(Set_Time_Button_CB)) << "no wait";
    EXPECT_TRUE(commswin->visible());
    EXPECT_FALSE(infowin->visible());
    EXPECT_STREQ(port_explanation->label(), "Pick the radio's port from the list.");
    EXPECT_EQ(radio.read_quiet(50), "");
}

// The main window's keys and clicks: Enter presses "Set Time" as Space does, Tab never stops
// at the read-only clock, and P, or "Choose port…" of the menu that a right-click anywhere
// opens, opens the port window (a right-click on "Set Time" does not press it).
TEST_F(App, MainWindowKeysAndClicks)
{
    static int presses;
    presses = 0;
    // The menu that a right-click opens: "Choose port…" picked at once.
    struct PickFirst {
        decltype(WindowController::pick_from_menu) saved = window_controller().pick_from_menu;
        PickFirst() { window_controller().pick_from_menu = [](const Fl_Menu_Item* items, int, int) { return items; }; }
        ~PickFirst() { window_controller().pick_from_menu = saved; }
    } choose_port;
    struct CountPresses {
        Fl_Callback_p saved = Set_Time_Button->callback();
        CountPresses() { Set_Time_Button->callback([](Fl_Widget*, void*) { ++presses; }); }
        ~CountPresses() { Set_Time_Button->callback(saved); }
    } counting;
    mainwin->show();
    ASSERT_TRUE(run_until([] { return mainwin->visible(); }, 2));
    auto key = [](Fl_Window* w, int keysym, const char* text, int state = 0) {
        testsupport::reset_events(text);
        Fl::e_keysym = keysym;
        Fl::e_state = state;
        return Fl::handle(FL_KEYBOARD, w);
    };
    auto click = [](int x, int y, int button) {
        testsupport::reset_events();
        Fl::e_x = x;
        Fl::e_y = y;
        Fl::e_keysym = FL_Button + button;
        Fl::e_state = FL_BUTTON(button);
        Fl::handle(FL_PUSH, mainwin);
        Fl::handle(FL_RELEASE, mainwin);
    };

    EXPECT_FALSE(Time_Display->visible_focus());
    Fl::focus(nullptr);
    mainwin->handle(FL_FOCUS); // the window gets the keyboard
    EXPECT_EQ(Fl::focus(), Set_Time_Button);
    key(mainwin, FL_Tab, "\t");
    EXPECT_EQ(Fl::focus(), Set_Time_Button) << "the clock is no Tab stop";

    struct Press {
        const char* what;
        int keysym;
        const char* text;
        int state;
        int presses;
    };
    const Press keys[] = {
        {"Space", ' ', " ", 0, 1},        {"Enter", FL_Enter, "\r", 0, 1},
        {"keypad Enter", FL_KP_Enter, "\r", 0, 1}, {"Ctrl+Enter", FL_Enter, "\r", FL_CTRL, 0},
        {"a letter", 'x', "x", 0, 0},
    };
    for (const Press& k : keys) {
        presses = 0;
        key(mainwin, k.keysym, k.text, k.state);
        EXPECT_EQ(presses, k.presses) << k.what;
    }
    // The middles of the button and of the clock, wherever the layout puts them.
    const int set_x = Set_Time_Button->x() + Set_Time_Button->w() / 2,
              set_y = Set_Time_Button->y() + Set_Time_Button->h() / 2;
    const int clock_x = Time_Display->x() + Time_Display->w() / 2,
              clock_y = Time_Display->y() + Time_Display->h() / 2;
    presses = 0;
    click(set_x, set_y, FL_LEFT_MOUSE);
    EXPECT_EQ(presses, 1) << "a click on Set Time";
    EXPECT_FALSE(commswin->visible());

    struct Way {
        const char* what;
        std::function<void()> act;
    };
    const Way ways[] = {
        {"right-click on the clock", [&] { click(clock_x, clock_y, FL_RIGHT_MOUSE); }},
        {"right-click on Set Time", [&] { click(set_x, set_y, FL_RIGHT_MOUSE); }},
        {"P", [&] { key(mainwin, 'p', "p"); }},
        {"Shift+P", [&] { key(mainwin, 'p', "P", FL_SHIFT); }},
    };
    for (const Way& w : ways) {
        commswin->hide();
        presses = 0;
        w.act();
        EXPECT_TRUE(commswin->visible()) << w.what;
        EXPECT_EQ(presses, 0) << w.what;
    }

    // A click on the clock (to copy its text, say) leaves the keys as they were.
    click(clock_x, clock_y, FL_LEFT_MOUSE);
    presses = 0;
    key(mainwin, FL_Enter, "\r");
    EXPECT_EQ(presses, 1) << "Enter after a click on the clock";
    commswin->hide();
    key(mainwin, 'p', "p");
    EXPECT_TRUE(commswin->visible()) << "P after a click on the clock";

    // P typed into another of the program's windows is that window's.
    commswin->hide();
    Information_Window->show();
    Fl::focus(Information_Dismiss_Button);
    key(Information_Window, 'p', "p");
    EXPECT_FALSE(commswin->visible());
}

// What the desktop reads off each window: the class that the menu entry names (so that a
// taskbar shows the windows under the entry), and the program's icon, pixel for pixel the
// picture the menu shows.
TEST_F(App, WindowsCarryTheMenuEntrysClassAndTheProgramsIcon)
{
    std::ifstream entry(ZORV_SOURCE_DIR "/data/zorvsetime.desktop");
    std::string line, entry_class;
    while (std::getline(entry, line))
        if (line.rfind("StartupWMClass=", 0) == 0)
            entry_class = line.substr(line.find('=') + 1);
    ASSERT_FALSE(entry_class.empty()) << "the menu entry names the class";

    Fl_PNG_Image menu_icon(ZORV_SOURCE_DIR "/data/icons/32x32/zorvsetime.png");
    ASSERT_EQ(menu_icon.w(), 32);
    ASSERT_EQ(menu_icon.d(), 4);
    const auto* png = reinterpret_cast<const unsigned char*>(menu_icon.data()[0]);

    identify_windows();
    const Atom net_wm_icon = XInternAtom(fl_display, "_NET_WM_ICON", False);
    for (Fl_Window* w : {mainwin, infowin, commswin}) {
        SCOPED_TRACE(w->label());
        w->show();
        ASSERT_TRUE(run_until([w] { return w->shown() != 0; }, 2));
        XClassHint hint{};
        ASSERT_TRUE(XGetClassHint(fl_display, fl_xid(w), &hint));
        EXPECT_STREQ(hint.res_class, entry_class.c_str());
        XFree(hint.res_name);
        XFree(hint.res_class);

        // The icon property: width, height, then ARGB pixels, for each size in turn.
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* prop = nullptr;
        ASSERT_EQ(XGetWindowProperty(fl_display, fl_xid(w), net_wm_icon, 0, 1 << 20, False, XA_CARDINAL, &type,
                                     &format, &count, &after, &prop),
                  Success);
        const auto* v = reinterpret_cast<const unsigned long*>(prop);
        std::vector<unsigned long> sizes;
        int differing = -1;
        for (unsigned long i = 0; i + 2 <= count; i += 2 + v[i] * v[i + 1]) {
            sizes.push_back(v[i]);
            if (v[i] != 32 || v[i + 1] != 32 || i + 2 + 32 * 32 > count)
                continue;
            differing = 0;
            for (int p = 0; p < 32 * 32; ++p) {
                const unsigned char* rgba = png + 4 * p;
                const unsigned long argb = (unsigned long)rgba[3] << 24 | rgba[0] << 16 | rgba[1] << 8 | rgba[2];
                differing += (v[i + 2 + p] & 0xffffffff) != argb;
            }
        }
        XFree(prop);
        EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 32, 48}));
        EXPECT_EQ(differing, 0) << "pixels of the 32x32 icon that differ from the menu's (-1: none that size)";
        w->hide();
    }
}

// A radio that answered, then is unplugged: the next tick sees it, lets go of the port and
// opens the port window with the reason, and the tooltip says so; a press then says it at
// once in a notice that stays.
TEST_F(App, AHangUpAfterConnectingIsShownAtOnceAndStays)
{
    // Under a name of its own, which goes with the unplug, as a USB adapter's does (a bare
    // pseudo-terminal's number is soon another test's).
    Pty line;
    testsupport::TempDir folder("zorv-dev");
    const std::string port = folder.path + "/ttyUSB0";
    ASSERT_EQ(symlink(line.path().c_str(), port.c_str()), 0);
    sel_comm_port->add(port.c_str());
    pick(port);
    line.send("K");
    ASSERT_TRUE(ticking_until([] { return Waiting_for_Response == 0; }, 3));
    ASSERT_FALSE(commswin->visible());
    auto tip_says = [](const std::string& line) {
        const std::string tip = Time_Display->tooltip() ? Time_Display->tooltip() : "";
        return tip.find("\n" + line + "\n") != std::string::npos;
    };
    ASSERT_TRUE(ticking_until([&] { return tip_says("Port " + port + ": the radio answered"); }, 2));

    line.hang_up();
    std::filesystem::remove(port);
    ASSERT_TRUE(ticking_until([] { return commswin->visible() != 0; }, 2)) << "seen at a tick, without a press";
    const std::string gone = port + " went away: check the radio's USB cable, then try again.";
    EXPECT_EQ(port_explanation->label(), gone);
    EXPECT_FALSE(radio_session().is_open()) << "the port is let go, so that the radio gets its name back";
    EXPECT_TRUE(ticking_until([&] { return tip_says("Port " + port + ": went away"); }, 2));

    commswin->hide();
    EXPECT_TRUE(ends_in_the_second_it_began(Set_Time_Button_CB)) << "no wait for a second";
    EXPECT_TRUE(infowin->visible());
    // The press tried the port again: what it says is how things are now.
    EXPECT_EQ(notice_text(), as_sentence(open_error_text(comport::OpenError::Missing, port)));
    testsupport::run_for(NOTICE_HIDE_MS / 1000.0 + 0.3);
    EXPECT_TRUE(infowin->visible()) << "a failure stays until the user closes it";
}

// A press that fails says the command line's sentence for its cause, in a notice that stays.
TEST_F(App, SetTimeFailuresAreSaidAndStay)
{
    struct Case {
        const char* what;
        bool hang_up;     // the radio is unplugged just before the press, before any tick
        Utc_Clock clock;  // where the press reads the time
        Cause cause;
    };
    // Every wake-up comes half a second into a later second than the one waited for: a
    // machine too busy to send on the second.
    static int64_t late_second;
    late_second = 946684800; // long past: the waits for it return at once
    const Utc_Clock always_late = [] { return platform::UtcTime{++late_second, 500000000}; };
    const Case cases[] = {
        {"the write fails", true, platform::utc_time, Cause::Unwritable},
        {"too busy to send on the second", false, always_late, Cause::TooBusy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at_rest(); // each case starts from rest, as the first does
        Pty radio;
        sel_comm_port->add(radio.path().c_str());
        pick(radio.path());
        radio.send("K");
        ASSERT_TRUE(run_until([] { return Waiting_for_Response == 0; }, 3));
        if (c.hang_up)
            radio.hang_up();

        const Set_Time_Result result = set_radio_clock(c.clock);
        Show_Notice(result.notice, result.how); // as the press does
        EXPECT_FALSE(result.sent);
        // The write to the hung-up pseudo-terminal failed with EIO, which the sentence gives.
        EXPECT_EQ(result.notice,
                  as_sentence(failure_text(Failure{c.cause, radio.path(), comport::OpenError::Ok, c.hang_up ? EIO : 0})));
        testsupport::run_for(NOTICE_HIDE_MS / 1000.0 + 0.3);
        EXPECT_TRUE(infowin->visible());
        EXPECT_EQ(notice_text(), result.notice);
    }
}

} // namespace

namespace {

class Press : public testsupport::AppFixture {
protected:
    static bool ticking_until(const std::function<bool()>& pred, double seconds)
    {
        if (!Fl::has_timeout(Process_One_Second_Freq_Update))
            Fl::add_timeout(FIRST_TICK_MS / 1000.0, Process_One_Second_Freq_Update);
        return testsupport::run_until(pred, seconds);
    }
    static std::string tooltip() { return Time_Display->tooltip() ? Time_Display->tooltip() : ""; }
};

// A press on a port that is open but has had no answer asks the radio again: it says "set"
// only after an answer. Without one the clock command still goes out, later, and the notice
// says the radio's clock may not be set, and stays.
TEST_F(Press, ARadioThatDidNotAnswerIsNeverReportedSet)
{
    struct Case {
        const char* what;
        bool answers_now;
    };
    for (const Case c : {Case{"answers the second command", true}, Case{"stays silent", false}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        testsupport::script_kernel_clock(testsupport::SYNCHRONISED);
        Pty radio; // silent at the connection
        sel_comm_port->add(radio.path().c_str());
        pick(radio.path());
        EXPECT_EQ(radio.read_quiet(), CAT_Mode_Command);
        ASSERT_TRUE(ticking_until([] { return Waiting_for_Response == 0; }, 4));
        ASSERT_EQ(radio_session().answer_state(), Answer::Silent);
        Information_Dismiss_Button_CB();

        const auto pressed = std::chrono::steady_clock::now();
        Set_Time_Button_CB();
        EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(300)) << "the window goes on";
        EXPECT_EQ(radio.read_quiet(), CAT_Mode_Command) << "asked again";
        if (c.answers_now)
            radio.send("K");
        ASSERT_TRUE(ticking_until([] { return infowin->visible() != 0; }, ANSWER_MS / 1000.0 + 2));
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
        const std::string sent = radio.read_quiet();
        EXPECT_TRUE(std::regex_match(sent, std::regex(R"(T\d{10})"))) << sent << ": the clock command goes out";
        if (c.answers_now) {
            EXPECT_EQ(notice_text().rfind("Radio clock set to ", 0), 0u) << notice_text();
            EXPECT_TRUE(ticking_until([] { return tooltip().find(": the radio answered, last set ") != std::string::npos; },
                                      2))
                << tooltip();
        } else {
            EXPECT_GE(waited, ANSWER_MS / 1000.0) << "the answer was waited for";
            EXPECT_EQ(notice_text(), as_sentence(unconfirmed_set_text(radio.path())));
            testsupport::run_for(NOTICE_HIDE_MS / 1000.0 + 0.3);
            EXPECT_TRUE(infowin->visible()) << "it stays";
        }
    }
}

// "Try again" works: a press after the radio was unplugged and plugged in again (under the
// same name, another line behind it) opens the port afresh, as a connection does, and sets.
TEST_F(Press, AfterAReplugAPressOpensThePortAgainAndSets)
{
    testsupport::script_kernel_clock(testsupport::SYNCHRONISED);
    testsupport::TempDir folder("zorv-dev");
    const std::string port = folder.path + "/ttyUSB0";
    auto first = std::make_unique<Pty>();
    ASSERT_EQ(symlink(first->path().c_str(), port.c_str()), 0);
    init_port_combos(folder.path, "");
    progstatus.serial_port = port;
    ASSERT_EQ(Init_Serial(), 0);
    radio_session().send_cat_mode();
    first->send("K");
    ASSERT_TRUE(run_until([] { return radio_session().look_for_answer(false) == Answer::Answered; }, 2));

    first->hang_up();
    ASSERT_EQ(radio_session().watch_port(), Answer::PortGone);
    std::filesystem::remove(port);
    PtyRadio second;
    ASSERT_EQ(symlink(second.path().c_str(), port.c_str()), 0);

    Set_Time_Button_CB(); // no tick: the press alone
    ASSERT_TRUE(run_until([&] { return second.commands().size() >= 2; }, CONNECT_PAUSE_MS / 1000.0 + 3));
    const std::vector<PtyRadio::Command> got = second.commands();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, CAT_Mode_Command);
    EXPECT_TRUE(testsupport::on_the_second(got[1]));
    ASSERT_TRUE(run_until([] { return infowin->visible() != 0; }, 2));
    EXPECT_EQ(notice_text().rfind("Radio clock set to ", 0), 0u) << notice_text();
}

} // namespace
