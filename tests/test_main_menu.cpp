// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's menu in-process: its items, the check item read from a rule file of the
// test's own (as --auto-set status reads it), the keys that open it, and the check item's
// toggle through a stand-in pkexec first on PATH that records its arguments and answers as
// pkexec does: yes, dismissed (126), refused or without an agent or a polkit (127), missing.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/auto_set_toggle.h"
#include "app/main_menu.h"
#include "cli/auto_set.h"
#include "tests/support/auto_set_lines.h"
#include "tests/support/app_fixture.h"
#include "tests/support/gui_env.h"
#include "tests/support/sysfs_fixture.h"
#include "tests/support/temp_dir.h"

using testsupport::run_until;
using testsupport::SysfsFixture;

namespace {

using testsupport::CH340_LINE;
using testsupport::FTDI_LINE;

// What the stand-in menu saw, and what it picks.
struct Shown {
    std::vector<std::string> labels;
    std::vector<int> flags;
    int times = 0;
};
Shown shown;
int picked_item = -1; // the index of the item to pick; -1 picks none

const Fl_Menu_Item* stand_in_menu(const Fl_Menu_Item* items, int, int)
{
    shown = Shown{{}, {}, shown.times + 1};
    for (const Fl_Menu_Item* i = items; i->label(); ++i) {
        shown.labels.push_back(i->label());
        shown.flags.push_back(i->flags);
    }
    return picked_item < 0 ? nullptr : items + picked_item;
}

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class MainMenu : public testsupport::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        for (const std::string& d : {rules, units, dev})
            std::filesystem::create_directories(d);
        std::ofstream(dev + "/ttyUSB1") << "";
        tree.udev_record(udev, "ttyUSB1",
                         {{"ID_VENDOR_ID", "0403"}, {"ID_MODEL_ID", "6001"}, {"ID_SERIAL_SHORT", "A50285BI"},
                          {"ID_USB_INTERFACE_NUM", "00"}, {"ID_PATH", "pci-0000:00:14.0-usb-0:3:1.0"}},
                         {});
        saved_places = menu_auto_set_places();
        menu_auto_set_places() = AutoSetPlaces{dev, sys, udev, rules, units};
        saved_pick = window_controller().pick_from_menu;
        window_controller().pick_from_menu = stand_in_menu;
        saved_path = getenv("PATH") ? getenv("PATH") : "";
        progstatus.serial_port = dev + "/ttyUSB1";
        shown = Shown{};
        picked_item = -1;
    }
    void TearDown() override
    {
        run_until([] { return !auto_set_toggle_running(); }, 10);
        menu_auto_set_places() = saved_places;
        window_controller().pick_from_menu = saved_pick;
        setenv("PATH", saved_path.c_str(), 1);
        AppFixture::TearDown();
    }

    // A stand-in pkexec first on PATH: it records its arguments, one a line, then prints
    // `says` and exits with `status`, after `delay` seconds.
    void stand_in_pkexec(int status, const std::string& says, double delay = 0)
    {
        std::filesystem::create_directories(bin);
        const std::string script = bin + "/pkexec";
        std::ofstream(bin + "/says") << says;
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args_file << "'\nsleep " << delay
                              << "\ncat '" << bin << "/says'\nexit " << status << "\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
    }
    std::vector<std::string> pkexec_args() const
    {
        std::vector<std::string> args;
        std::istringstream in(read(args_file));
        for (std::string l; std::getline(in, l);)
            args.push_back(l);
        return args;
    }
    // Picks the check item and waits for its notice.
    std::string toggle()
    {
        picked_item = 1;
        open_main_menu(0, 0);
        EXPECT_TRUE(run_until([] { return !auto_set_toggle_running(); }, 10));
        const char* text = Information_Text_buffer->text();
        std::string notice = text;
        free(const_cast<char*>(text));
        return notice;
    }

    testsupport::TempDir folder{"zorv-menu"};
    const std::string top = folder.path;
    const std::string sys = top + "/sys", udev = top + "/udev", rules = top + "/rules.d", units = top + "/units",
                      dev = top + "/dev", bin = top + "/bin", args_file = top + "/pkexec-args";
    const std::string rule_file = rules + "/70-zorvsetime.rules";
    SysfsFixture tree{sys};
    AutoSetPlaces saved_places;
    decltype(WindowController::pick_from_menu) saved_pick = nullptr;
    std::string saved_path;
};

// The items, and the check item as the rule file has it for the adapter behind the port in use.
TEST_F(MainMenu, ItemsAndTheCheckItemFromTheRuleFile)
{
    struct Case {
        const char* what;
        std::string rules; // "" for no rule file
        bool checked;
    };
    const Case cases[] = {
        {"no rule file", "", false},
        {"this adapter chosen", "# notes\n" + FTDI_LINE + "\n", true},
        {"another adapter chosen", CH340_LINE + "\n", false},
        {"this adapter's line edited by hand", FTDI_LINE + ", RUN+=\"x\"\n", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(rule_file);
        if (!c.rules.empty())
            std::ofstream(rule_file) << c.rules;
        open_main_menu(0, 0);
        ASSERT_EQ(shown.labels, (std::vector<std::string>{"Choose port\xe2\x80\xa6", "Set the radio whenever it is plugged in",
                                                         "About ZORV Set Time"}))
            << c.what;
        EXPECT_TRUE(shown.flags[1] & FL_MENU_TOGGLE) << c.what;
        EXPECT_EQ(bool(shown.flags[1] & FL_MENU_VALUE), c.checked) << c.what;
    }
    EXPECT_NE(about_text().find("ZORV Set Time " ZORV_VERSION_FOR_TEST), std::string::npos) << about_text();
    for (const char* part : {"GPL-3.0-or-later", "Settings: ", "ZORVSETIME.prefs", "README: "})
        EXPECT_NE(about_text().find(part), std::string::npos) << part << "\n" << about_text();
}

// A right-click anywhere, Shift+F10 and the Menu key open the menu; "Choose port…" opens the
// port window, as P does.
TEST_F(MainMenu, OpensFromTheMouseAndTheKeyboard)
{
    mainwin->show();
    ASSERT_TRUE(run_until([] { return mainwin->visible(); }, 2));
    auto key = [](int keysym, int state) {
        testsupport::reset_events();
        Fl::e_keysym = keysym;
        Fl::e_state = state;
        Fl::handle(FL_KEYBOARD, mainwin);
    };
    auto right_click = [] {
        testsupport::reset_events();
        Fl::e_x = Time_Display->x() + 5;
        Fl::e_y = Time_Display->y() + 5;
        Fl::e_keysym = FL_Button + FL_RIGHT_MOUSE;
        Fl::e_state = FL_BUTTON3;
        Fl::handle(FL_PUSH, mainwin);
        Fl::handle(FL_RELEASE, mainwin);
    };
    struct Way {
        const char* what;
        std::function<void()> act;
        bool opens;
    };
    const Way ways[] = {
        {"a right-click", right_click, true},
        {"Shift+F10", [&] { key(FL_F + 10, FL_SHIFT); }, true},
        {"the Menu key", [&] { key(FL_Menu, 0); }, true},
        {"F10 alone", [&] { key(FL_F + 10, 0); }, false},
        {"Ctrl+Shift+F10", [&] { key(FL_F + 10, FL_SHIFT | FL_CTRL); }, false},
    };
    for (const Way& w : ways) {
        const int before = shown.times;
        w.act();
        EXPECT_EQ(shown.times, before + (w.opens ? 1 : 0)) << w.what;
    }
    picked_item = 0;
    commswin->hide();
    key(FL_Menu, 0);
    EXPECT_TRUE(commswin->visible()) << "Choose port… opens the port window";
}

// The check item through pkexec: what was asked of it, and the notice for each answer. Nothing
// of the window writes a rule itself, whatever the answer.
TEST_F(MainMenu, TheToggleGoesThroughPkexecAndSaysWhatBecameOfIt)
{
    const std::string port = dev + "/ttyUSB1";
    const std::string instead = ": run sudo zorvsetime --auto-set on --port " + port + " in a terminal instead.";
    struct Case {
        const char* what;
        int status;
        std::string says;
        std::string notice;
    };
    const Case cases[] = {
        {"yes", 0, "Adapter: FTDI (0403:6001), now /dev/ttyUSB1\nRule written to /etc/udev/rules.d/70-zorvsetime.rules.\n",
         "Adapter: FTDI (0403:6001), now /dev/ttyUSB1\nRule written to /etc/udev/rules.d/70-zorvsetime.rules."},
        {"the command's own failure", 1, "zorvsetime: udev is not running here; nothing was written.\n",
         "Udev is not running here; nothing was written."},
        {"dismissed", 126, "Error executing command as another user: Request dismissed\n",
         "The password dialog was dismissed, so nothing was changed" + instead},
        {"refused", 127, "Error executing command as another user: Not authorized\n\nThis incident has been reported.\n",
         "The administrator's consent was refused, so nothing was changed" + instead},
        {"no agent", 127,
         "Error creating textual authentication agent: Error opening current controlling terminal for the process "
         "(`/dev/tty'): No such device or address\n",
         "No authentication agent runs in this session to ask for an administrator's password, so nothing was "
         "changed" + instead},
        {"no polkit", 127, "Error getting authority: Error initializing authority: Could not connect\n",
         "polkit does not answer here (pkexec: Error getting authority), so the window cannot ask for an "
         "administrator's consent" + instead},
    };
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    const std::string program(self, size_t(n));
    for (const Case& c : cases) {
        std::filesystem::remove(args_file);
        stand_in_pkexec(c.status, c.says);
        EXPECT_EQ(toggle(), c.notice) << c.what;
        EXPECT_EQ(pkexec_args(), (std::vector<std::string>{program, "--auto-set", "on", "--port", port})) << c.what;
        EXPECT_FALSE(std::filesystem::exists(rule_file)) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(rules)) << c.what << ": nothing half-written";
    }

    // Without pkexec on PATH.
    std::filesystem::remove_all(bin);
    std::filesystem::create_directories(bin);
    setenv("PATH", bin.c_str(), 1);
    EXPECT_EQ(toggle(), "pkexec is not installed, so the window cannot ask for an administrator's consent" + instead);

    // Ticked already: the pick unticks it.
    std::ofstream(rule_file) << FTDI_LINE << "\n";
    stand_in_pkexec(0, "Removed the rule for USB 0403:6001.\n");
    EXPECT_EQ(toggle(), "Removed the rule for USB 0403:6001.");
    EXPECT_EQ(pkexec_args(), (std::vector<std::string>{program, "--auto-set", "off", "--port", port}));

    // No adapter behind the port: said at once, nothing run.
    std::filesystem::remove(args_file);
    progstatus.serial_port = "NONE";
    EXPECT_NE(toggle().find("Choose the radio's port first"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(args_file));
}

// The window goes on while pkexec waits for the password: the clock ticks.
TEST_F(MainMenu, TheClockTicksWhileTheAnswerIsAwaited)
{
    stand_in_pkexec(0, "Rule written.\n", 3.5);
    mainwin->show();
    Fl::add_timeout(FIRST_TICK_MS / 1000.0, Process_One_Second_Freq_Update);
    picked_item = 1;
    open_main_menu(0, 0);
    ASSERT_TRUE(auto_set_toggle_running());
    std::vector<std::string> clock;
    run_until([&] {
        if (clock.empty() || clock.back() != Time_Display->value())
            clock.push_back(Time_Display->value());
        return !auto_set_toggle_running();
    }, 10);
    EXPECT_GE(clock.size(), 3u) << "the clock showed several seconds while the stand-in waited";
    EXPECT_FALSE(auto_set_toggle_running());
}

} // namespace
