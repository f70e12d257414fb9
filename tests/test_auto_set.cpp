// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// --auto-set against folders of the test's own: a device tree, udev's database, a rules
// folder and a units folder; the system commands it runs and the radio it sets are recorded.
// The real udev and systemd are tested on a Debian machine under qemu (.ci/vm).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/auto_set.h"
#include "tests/support/auto_set_lines.h"
#include "tests/support/pty.h"
#include "tests/support/sysfs_fixture.h"
#include "tests/support/temp_dir.h"

using testsupport::SysfsFixture;
using Commands = std::vector<std::vector<std::string>>;
const std::vector<std::string> PING = {"udevadm", "control", "--ping"};

namespace {

using testsupport::CH340_LINE;
using testsupport::CH340_PATH;
using testsupport::FTDI_LINE;
using testsupport::FTDI_PATH;

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class AutoSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const std::string& d : {rules, units, dev + "/serial/by-id", dev + "/serial/by-path"})
            std::filesystem::create_directories(d);
        for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyS0"})
            std::ofstream(dev + "/" + name) << "";
        // The standard tree's FTDI adapter (ttyUSB1) has a serial number; its CH340 (ttyUSB0) has none.
        tree.udev_record(udev, "ttyUSB1",
                         {{"ID_VENDOR_ID", "0403"}, {"ID_MODEL_ID", "6001"}, {"ID_SERIAL_SHORT", "A50285BI"},
                          {"ID_USB_INTERFACE_NUM", "00"}, {"ID_PATH", FTDI_PATH}},
                         {"serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"});
        tree.udev_record(udev, "ttyUSB0",
                         {{"ID_VENDOR_ID", "1a86"}, {"ID_MODEL_ID", "7523"}, {"ID_USB_INTERFACE_NUM", "00"},
                          {"ID_PATH", CH340_PATH}},
                         {"serial/by-id/usb-1a86_USB_Serial-if00-port0"});
        ASSERT_EQ(symlink("../../ttyUSB1", (ftdi_by_id).c_str()), 0);
    }

    struct Outcome {
        int status;
        std::string out, err;
    };
    Outcome run(AutoSetRequest::Action action, const std::string& port = "", int every = 0, bool force = false)
    {
        AutoSetSystem s;
        s.is_root = [this] { return root; };
        // The stand-in udevadm and systemctl: they succeed and say nothing unless told otherwise.
        s.run = [this](const std::vector<std::string>& argv, std::string& output) {
            commands.push_back(argv);
            if (on_command)
                on_command(argv);
            const auto answer = answers.find(argv);
            if (answer != answers.end()) {
                output = answer->second.second;
                return answer->second.first;
            }
            output.clear();
            return argv == failing ? 1 : 0;
        };
        s.saved_port = [this](std::ostream& err) {
            if (saved.empty())
                err << "zorvsetime: no radio port is saved: name it with --port PATH.\n";
            return saved;
        };
        s.set_now = [this](const std::string& port, bool forced, std::ostream& err) {
            set_ports.push_back(port);
            set_forced.push_back(forced);
            if (!set_error.empty())
                err << "zorvsetime: " << set_error << "\n";
            return set_error.empty() ? 0 : 1;
        };
        std::ostringstream out, err;
        int status =
            auto_set(AutoSetRequest{action, port, every, force}, out, err, AutoSetPlaces{dev, sys, udev, rules, units}, s);
        return Outcome{status, out.str(), err.str()};
    }
    std::vector<std::string> trigger(const std::string& tty) const
    {
        return {"udevadm", "trigger", "--action=change", "--settle", sys + "/class/tty/" + tty};
    }
    // The rule lines of the file (its comments left out).
    std::vector<std::string> rule_lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(read(rule_file));
        for (std::string l; std::getline(in, l);)
            if (!l.empty() && l[0] != '#')
                lines.push_back(l);
        return lines;
    }

    testsupport::TempDir folder{"zorv-autoset"};
    const std::string top = folder.path;
    const std::string sys = top + "/sys", udev = top + "/udev", rules = top + "/rules.d", units = top + "/units",
                      dev = top + "/dev";
    const std::string rule_file = rules + "/70-zorvsetime.rules";
    const std::string ftdi_by_id = dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    SysfsFixture tree{sys};
    bool root = true;
    std::string saved, set_error;
    std::vector<std::string> failing;  // a command that fails, saying nothing
    // Commands that answer otherwise: their exit status and what they print.
    std::map<std::vector<std::string>, std::pair<int, std::string>> answers;
    Commands commands;
    std::function<void(const std::vector<std::string>&)> on_command; // runs as each command is
    std::vector<std::string> set_ports;
    std::vector<bool> set_forced;
};

TEST_F(AutoSet, OnWritesARuleForEachAdapterOnceAndOffTakesThemAway)
{
    const std::vector<std::string> reload = {"udevadm", "control", "--reload"};
    const std::vector<std::string> daemon_reload = {"systemctl", "daemon-reload"};

    // By serial number, named through its by-id link.
    Outcome first = run(AutoSetRequest::On, ftdi_by_id);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_NE(first.out.find("Adapter: FTDI (0403:6001), now /dev/ttyUSB1\n"
                             "Matched by its serial number A50285BI, whichever USB socket it is in.\n"
                             "Rule written to " + rule_file),
              std::string::npos)
        << first.out;
    EXPECT_EQ(rule_lines(), std::vector<std::string>{FTDI_LINE});
    EXPECT_EQ(set_ports, std::vector<std::string>{dev + "/ttyUSB1"}) << "the radio is set at once, on the tty identified";
    EXPECT_EQ(commands, (Commands{PING, reload, trigger("ttyUSB1")}));
    struct stat st;
    ASSERT_EQ(stat(rule_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // The same adapter again changes nothing; another one (the saved port, by USB path:
    // it has no serial number) is added.
    const std::string before = read(rule_file);
    Outcome again = run(AutoSetRequest::On, dev + "/ttyUSB1");
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("Rule already in " + rule_file + ": nothing changed."), std::string::npos);
    EXPECT_EQ(read(rule_file), before);
    saved = dev + "/ttyUSB0";
    Outcome second = run(AutoSetRequest::On);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("Matched by its USB path " + CH340_PATH), std::string::npos) << second.out;
    EXPECT_EQ(rule_lines(), (std::vector<std::string>{FTDI_LINE, CH340_LINE}));

    // An interval replaces the adapter's line, with a timer that the rule asks for.
    commands.clear();
    Outcome every = run(AutoSetRequest::On, dev + "/ttyUSB1", 5);
    EXPECT_EQ(every.status, 0) << every.err;
    const std::string timer = units + "/zorvsetime-every-5min@.timer";
    EXPECT_EQ(rule_lines(), (std::vector<std::string>{CH340_LINE, FTDI_LINE + ", ENV{SYSTEMD_WANTS}+=\"zorvsetime-every-5min@%k.timer\""}));
    const std::string timer_text = read(timer);
    for (const char* line : {"OnUnitActiveSec=5min\n", "BindsTo=dev-%i.device\n", "Unit=zorvsetime-set-time@%i.service\n"})
        EXPECT_NE(timer_text.find(line), std::string::npos) << line;
    EXPECT_EQ(commands, (Commands{PING, daemon_reload, reload, trigger("ttyUSB1")}));
    // Another interval: the old timer is stopped and its file goes.
    commands.clear();
    EXPECT_EQ(run(AutoSetRequest::On, dev + "/ttyUSB1", 1).status, 0);
    EXPECT_FALSE(exists(timer));
    EXPECT_TRUE(exists(units + "/zorvsetime-every-1min@.timer"));
    EXPECT_EQ(commands, (Commands{PING, {"systemctl", "stop", "zorvsetime-every-5min@ttyUSB1.timer"}, daemon_reload,
                                  reload, trigger("ttyUSB1")}));

    Outcome status = run(AutoSetRequest::Status);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, "Adapters chosen in " + rule_file +
                              ":\n"
                              "- USB 1a86:7523, matched by its USB path " + CH340_PATH +
                              " (it has no serial number of its own: keep it in that socket)\n"
                              "  plugged in now as /dev/ttyUSB0 (QinHeng Electronics USB Serial (1a86:7523))\n"
                              "- USB 0403:6001, matched by its serial number A50285BI\n"
                              "  plugged in now as /dev/ttyUSB1 (FTDI (0403:6001)); set again every minute\n");
    // The window reads the interval as status does, for the radio it holds.
    const AutoSetPlaces here{dev, sys, udev, rules, units};
    EXPECT_EQ(auto_set_choice(dev + "/ttyUSB1", here).every, 1);
    EXPECT_EQ(auto_set_choice(dev + "/ttyUSB0", here).every, 0);

    // Off for one adapter leaves the other; off for all removes the file and the timer.
    commands.clear();
    Outcome one = run(AutoSetRequest::Off, dev + "/ttyUSB0");
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(rule_lines(), (std::vector<std::string>{FTDI_LINE + ", ENV{SYSTEMD_WANTS}+=\"zorvsetime-every-1min@%k.timer\""}));
    EXPECT_EQ(commands, (Commands{PING, reload, trigger("ttyUSB0")}));
    commands.clear();
    Outcome all = run(AutoSetRequest::Off);
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_FALSE(exists(rule_file));
    EXPECT_FALSE(exists(units + "/zorvsetime-every-1min@.timer"));
    EXPECT_EQ(commands, (Commands{PING, {"systemctl", "stop", "zorvsetime-every-1min@ttyUSB1.timer"}, daemon_reload,
                                  reload, trigger("ttyUSB1")}));
    EXPECT_EQ(run(AutoSetRequest::Status).out, "No adapter is chosen: sudo zorvsetime --auto-set on --port PATH chooses the radio's.\n");
    EXPECT_EQ(run(AutoSetRequest::Off).status, 0) << "nothing to remove is no failure";
}

// A serial number is whatever the device says: only a strict set of characters goes into a
// rule, so that no device can add a key of its own; the USB path stands in for the rest.
TEST_F(AutoSet, ValuesFromTheDeviceNeverAddAKeyToTheRule)
{
    const char* const serials[] = {
        "A\"B", "x\", RUN+=\"/bin/sh -c reboot", "AB CD", "AB*", "$kernel", "%E{HOME}", "a\\b", "\xc3\xbc", "A,B",
    };
    for (const char* serial : serials) {
        std::filesystem::remove(rule_file);
        tree.udev_record(udev, "ttyUSB1",
                         {{"ID_VENDOR_ID", "0403"}, {"ID_MODEL_ID", "6001"}, {"ID_SERIAL_SHORT", serial},
                          {"ID_PATH", FTDI_PATH}},
                         {});
        Outcome r = run(AutoSetRequest::On, dev + "/ttyUSB1");
        EXPECT_EQ(r.status, 0) << serial << r.err;
        EXPECT_NE(r.out.find("holds characters a udev rule must not carry, so it is matched by its USB path"),
                  std::string::npos)
            << serial;
        const std::vector<std::string> lines = rule_lines();
        ASSERT_EQ(lines.size(), 1u) << serial;
        EXPECT_NE(lines[0].find("ENV{ID_PATH}==\"" + FTDI_PATH + "\""), std::string::npos) << serial;
        EXPECT_EQ(lines[0].find("RUN"), std::string::npos) << serial;
        EXPECT_EQ(lines[0].find(serial), std::string::npos) << serial;
    }

    // No safe serial number and no safe USB path: refused, nothing written.
    tree.udev_record(udev, "ttyUSB1",
                     {{"ID_VENDOR_ID", "0403"}, {"ID_MODEL_ID", "6001"}, {"ID_SERIAL_SHORT", "A\"B"},
                      {"ID_PATH", "pci-0000:00:14.0\", RUN+=\"x"}},
                     {});
    std::filesystem::remove(rule_file);
    commands.clear();
    Outcome r = run(AutoSetRequest::On, dev + "/ttyUSB1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zorvsetime: FTDI (0403:6001) cannot be matched safely: its serial number holds characters a "
                     "udev rule must not carry and its USB path holds them too; nothing was written.\n");
    EXPECT_FALSE(exists(rule_file));
    EXPECT_TRUE(commands.empty());
}

// What the real udev makes of a rule file: `udevadm test` for a device of this machine (the
// console), in a private mount namespace whose rules folders hold only that file and whose
// /dev and /run are its own, so that nothing of the machine's is touched. "" where it cannot
// be run here (no udevadm, not root).
std::string udev_reading(const std::string& rule_file)
{
    if (geteuid() != 0 || system("command -v udevadm >/dev/null && command -v unshare >/dev/null") != 0)
        return "";
    testsupport::TempDir only("zorv-rules");
    std::filesystem::copy_file(rule_file, only.path + "/70-zorvsetime.rules");
    const std::string script =
        "unshare -m --propagation private sh -c 'set -e; for f in /etc/udev/rules.d /usr/lib/udev/rules.d; do "
        "mount --bind " + only.path + " $f; done; mount -t tmpfs none /run; mount -t tmpfs none /dev; "
        "udevadm test --action=add /sys/class/tty/console' 2>&1";
    std::string said;
    if (FILE* p = popen(script.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            said.append(buf, n);
        if (pclose(p) != 0)
            said += "\n(udevadm test failed)";
    }
    return said.empty() ? "(no output)" : said;
}

// Whether `text` holds a byte that could end a line, start a terminal's command or break
// UTF-8 (C1 controls, 0xc2 0x80 to 0x9f, included), line feeds apart.
bool has_control(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if ((c < 0x20 && c != '\n') || c == 0x7f || (c == 0xc2 && i + 1 < text.size() && (text[i + 1] & 0xe0) == 0x80))
            return true;
        if (c >= 0x80 && (c < 0xc2 || c > 0xf4))
            return true; // a lone continuation byte, or a lead byte UTF-8 never uses
    }
    return false;
}

// Hostile USB strings: the adapter's product name is the device's own choice of bytes. The
// rule file gets it only as printable text in its comment, which nothing can end early:
// read as udev reads it (a line ends at LF, CR or NUL), every line is ours, and the real
// udev runs nothing from it. The terminal gets the same text.
TEST_F(AutoSet, HostileDeviceStringsStayInsideTheComment)
{
    std::filesystem::path usb = std::filesystem::canonical(sys + "/class/tty/ttyUSB1/device");
    while (!exists((usb / "idVendor").string()))
        usb = usb.parent_path();
    const std::string planted = "RUN+=\"/bin/touch /tmp/zorv-planted\"";
    const std::string nul("Evil\0", 5);
    struct Case {
        const char* what;
        std::string product;
    } cases[] = {
        {"carriage returns", "Evil\rACTION==\"add\", " + planted + "\r"},
        {"NUL", nul + "ACTION==\"add\", " + planted},
        {"terminal escapes", "Radio\x1b]0;owned\x07\x1b[2J\x1b[31m"},
        {"C1 controls and broken UTF-8", "Bad \xc2\x9b" "2J \xc3 \xed\xa0\x80 \xf8\x88\x80\x80\x80 \xff end"},
        {"udev's own operators", "\", " + planted + ", GOTO=\"end\", LABEL=\"x\\"},
        {"300 characters", std::string(300, 'x') + "\r" + planted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(rule_file);
        std::ofstream(usb / "product", std::ios::binary) << c.product << "\n";
        Outcome r = run(AutoSetRequest::On, dev + "/ttyUSB1");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(has_control(r.out)) << r.out;
        EXPECT_NE(r.out.find("Adapter: FTDI "), std::string::npos) << r.out;

        const std::string text = read(rule_file);
        EXPECT_FALSE(has_control(text)) << text;
        size_t rules = 0;
        for (size_t at = 0; at <= text.size();) {
            const size_t end = std::min(text.find_first_of(std::string("\n\r\0", 3), at), text.size());
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line.empty() || line[0] == '#')
                continue;
            EXPECT_EQ(line, FTDI_LINE);
            ++rules;
        }
        EXPECT_EQ(rules, 1u);

        const std::string udev_said = udev_reading(rule_file);
        if (udev_said.empty())
            continue;
        EXPECT_EQ(udev_said.find("(udevadm test failed)"), std::string::npos) << udev_said;
        EXPECT_EQ(udev_said.find("zorv-planted"), std::string::npos) << udev_said;
        EXPECT_EQ(udev_said.find("70-zorvsetime.rules:"), std::string::npos) << "a line udev could not take: " << udev_said;
    }
    if (udev_reading(rule_file).empty())
        GTEST_SKIP() << "the real udev's reading needs root and udevadm";
}

// A link that another user may re-point, given as the port: the set that follows the rule
// goes to the tty that was identified, never to where the link leads by then.
TEST_F(AutoSet, TheTtyIdentifiedIsTheOneSet)
{
    const std::string link = top + "/their-link";
    ASSERT_EQ(symlink((dev + "/ttyUSB1").c_str(), link.c_str()), 0);
    on_command = [&](const std::vector<std::string>& argv) {
        if (argv == std::vector<std::string>{"udevadm", "control", "--reload"}) {
            unlink(link.c_str());
            ASSERT_EQ(symlink((dev + "/ttyS0").c_str(), link.c_str()), 0);
        }
    };
    Outcome r = run(AutoSetRequest::On, link);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rule_lines(), std::vector<std::string>{FTDI_LINE});
    EXPECT_EQ(set_ports, std::vector<std::string>{dev + "/ttyUSB1"});
}

// A rule file edited by hand or damaged: what is not ours is said once and kept as it is.
TEST_F(AutoSet, LinesItCannotReadAreSaidAndKept)
{
    const std::string hand = "ACTION==\"add\", SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"067b\", SYMLINK+=\"gps\"";
    const std::string damaged = FTDI_LINE.substr(0, FTDI_LINE.size() - 20);
    const std::string text = "# my own notes\n" + hand + "\n\n" + CH340_LINE + "\n" + damaged + "\n";
    std::ofstream(rule_file) << text;

    Outcome status = run(AutoSetRequest::Status);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.err, "zorvsetime: line 2 of " + rule_file +
                              " is not a rule this program wrote (edited by hand?): it is left as it is.\n"
                              "zorvsetime: line 5 of " + rule_file +
                              " is not a rule this program wrote (edited by hand?): it is left as it is.\n");
    EXPECT_NE(status.out.find("matched by its USB path " + CH340_PATH), std::string::npos);

    EXPECT_EQ(run(AutoSetRequest::On, dev + "/ttyUSB1").status, 0);
    EXPECT_EQ(rule_lines(), (std::vector<std::string>{hand, CH340_LINE, damaged, FTDI_LINE}));
    EXPECT_EQ(read(rule_file).compare(0, text.size(), text), 0) << "the old lines stay byte for byte";

    EXPECT_EQ(run(AutoSetRequest::Off).status, 0);
    EXPECT_EQ(rule_lines(), (std::vector<std::string>{hand, damaged}));

    // Not a plain file: left alone.
    std::filesystem::remove(rule_file);
    ASSERT_EQ(symlink("/etc/passwd", rule_file.c_str()), 0);
    Outcome link = run(AutoSetRequest::On, dev + "/ttyUSB1");
    EXPECT_EQ(link.status, 1);
    EXPECT_EQ(link.err, "zorvsetime: " + rule_file + " is not a plain file; it is left as it is; nothing was written.\n");
}

// A bare name is a device in the device folder, whatever the current folder holds; --force
// reaches the radio's setting now.
TEST_F(AutoSet, BareNamesAndForceMeanWhatTheyMeanForSetTime)
{
    const std::string here = std::filesystem::current_path();
    std::filesystem::current_path(top);
    std::ofstream("ttyUSB1") << ""; // a file of that name in the current folder
    Outcome r = run(AutoSetRequest::On, "ttyUSB1", 0, true);
    std::filesystem::current_path(here);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(set_ports, std::vector<std::string>{dev + "/ttyUSB1"});
    EXPECT_EQ(set_forced, std::vector<bool>{true});
    EXPECT_EQ(rule_lines(), std::vector<std::string>{FTDI_LINE});
    EXPECT_EQ(run(AutoSetRequest::Off, "ttyUSB1").status, 0);
    EXPECT_FALSE(exists(rule_file));
}

// Where udev would not act on a rule, or the system refuses to take it, nothing is promised and
// the files are as they were: the refusal is the one line said.
TEST_F(AutoSet, WhereUdevWouldNotActNothingIsWrittenOrPromised)
{
    const std::vector<std::string> reload = {"udevadm", "control", "--reload"};
    const std::vector<std::string> daemon_reload = {"systemctl", "daemon-reload"};
    const std::string kept = "# my own notes\n" + CH340_LINE + "\n";
    const std::string elsewhere = "run it on the machine the radio is plugged into; nothing was written.";
    struct Case {
        const char* what;
        std::vector<std::string> command; // the one that answers otherwise
        int status;
        std::string says;
        int every;
        std::string err;
        Commands ran;
    };
    const Case cases[] = {
        {"in a chroot", PING, 0, "Running in chroot, ignoring request.\n", 0,
         "udev ignores requests here (udevadm says \"Running in chroot, ignoring request\"), as in a chroot or "
         "container, where no plug-in is seen: " + elsewhere,
         {PING}},
        {"udev not running", PING, 1, "Failed to send a ping message: No such file or directory\n", 0,
         "udev is not running here (udevadm control --ping: Failed to send a ping message: No such file or "
         "directory), so no plug-in would be seen: start systemd-udevd, or " + elsewhere,
         {PING}},
        {"no udev at all", PING, -1, "", 5, "udev is not installed here (no udevadm), so no plug-in would be seen: " +
         elsewhere, {PING}},
        {"the reload refused", reload, 1, "Failed to send reload request: Connection refused\n", 0,
         "udevadm control --reload failed (exit status 1: Failed to send reload request: Connection refused); "
         "nothing was changed.",
         {PING, reload}},
        {"the reload refused, with a timer", reload, 1, "", 5,
         "udevadm control --reload failed (exit status 1); nothing was changed.",
         {PING, daemon_reload, reload, daemon_reload}},
        {"systemd refused the timer", daemon_reload, 1, "Failed to reload daemon: Access denied\n", 5,
         "systemctl daemon-reload failed (exit status 1: Failed to reload daemon: Access denied); nothing was "
         "changed.",
         {PING, daemon_reload}},
    };
    for (const Case& c : cases) {
        std::ofstream(rule_file) << kept;
        answers = {{c.command, {c.status, c.says}}};
        commands.clear();
        set_ports.clear();
        Outcome r = run(AutoSetRequest::On, dev + "/ttyUSB1", c.every);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "zorvsetime: " + c.err + "\n") << c.what;
        EXPECT_EQ(r.out, "") << c.what << ": no success is claimed";
        EXPECT_EQ(read(rule_file), kept) << c.what;
        EXPECT_FALSE(exists(units + "/zorvsetime-every-5min@.timer")) << c.what;
        EXPECT_EQ(commands, c.ran) << c.what;
        EXPECT_TRUE(set_ports.empty()) << c.what;
    }

    // Taking a rule away works where udev does not listen: there is nothing to tell it.
    answers = {{PING, {0, "Running in chroot, ignoring request.\n"}}};
    std::ofstream(rule_file) << kept + FTDI_LINE + ", ENV{SYSTEMD_WANTS}+=\"zorvsetime-every-5min@%k.timer\"\n";
    std::ofstream(units + "/zorvsetime-every-5min@.timer") << "";
    commands.clear();
    Outcome off = run(AutoSetRequest::Off, dev + "/ttyUSB1");
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(read(rule_file), kept);
    EXPECT_FALSE(exists(units + "/zorvsetime-every-5min@.timer"));
    EXPECT_NE(off.out.find("Nothing else was needed: udev ignores requests here"), std::string::npos) << off.out;
    EXPECT_EQ(commands, Commands{PING});
}

TEST_F(AutoSet, WhatItCannotDoIsSaidInOneLine)
{
    std::ofstream(dev + "/notatty") << "";
    tree.usb_device(std::string(SysfsFixture::usb_bus) + "/1-6", "1a86", "7523", "QinHeng Electronics", "USB Serial");
    // A terminal that the device tree does not know: a pseudo-terminal, under a name of its own.
    testsupport::Pty pty;
    ASSERT_EQ(symlink(pty.path().c_str(), (dev + "/ttyUSB5").c_str()), 0);
    const std::string no_entry = pty.path().substr(pty.path().rfind('/') + 1);
    const std::string usb_only =
        "setting the radio when it is plugged in works for USB serial adapters only; set it on this port with "
        "zorvsetime --set-time --port ";
    struct Case {
        const char* what;
        std::function<void()> make;
        AutoSetRequest::Action action;
        std::string port;
        std::string err;
        bool rule_stays;
    };
    const std::string sudo = "changes the system's udev rules: run it with sudo (sudo zorvsetime --auto-set ";
    const Case cases[] = {
        {"not root", [this] { root = false; }, AutoSetRequest::On, dev + "/ttyUSB1",
         "--auto-set on " + sudo + "on --port " + dev + "/ttyUSB1).", false},
        {"not root, off", [this] { root = false; }, AutoSetRequest::Off, "", "--auto-set off " + sudo + "off).", false},
        {"no such port", [] {}, AutoSetRequest::On, dev + "/ttyUSB7",
         dev + "/ttyUSB7 is not there: plug in the radio's USB cable, or name its port with --port PATH "
               "(zorvsetime --list-ports lists them).",
         false},
        {"a bare name is in the device folder", [] {}, AutoSetRequest::On, "ttyUSB7",
         dev + "/ttyUSB7 is not there: plug in the radio's USB cable, or name its port with --port PATH "
               "(zorvsetime --list-ports lists them).",
         false},
        {"the radio's adapter taken through usbfs",
         [this] { tree.usb_interface(std::string(SysfsFixture::usb_bus) + "/1-6/1-6:1.0", "usbfs"); },
         AutoSetRequest::On, dev + "/ttyUSB7",
         "QinHeng Electronics USB Serial (1a86:7523) is plugged in but has no serial port: a program holds it "
         "through usbfs, most often the braille service brltty (Ubuntu 22.04's takes CH340 adapters); remove it "
         "with sudo apt remove brltty, or stop it with sudo systemctl mask brltty-udev.service brltty.service, "
         "then plug the radio in again.",
         false},
        {"no tty", [] {}, AutoSetRequest::On, dev + "/notatty",
         dev + "/notatty is not a serial port: name the radio's USB adapter with --port PATH (zorvsetime "
               "--list-ports lists the ports).",
         false},
        {"the computer's own port", [] {}, AutoSetRequest::On, "ttyS0",
         dev + "/ttyS0 is a built-in serial port, not a USB serial adapter: " + usb_only + dev + "/ttyS0.", false},
        // --list-ports lists a port that the device tree does not show, without a description.
        {"a serial port with no entry in the device tree", [] {}, AutoSetRequest::On, dev + "/ttyUSB5",
         dev + "/ttyUSB5 is a serial port that the system's device tree does not show (no " + sys +
             "/class/tty/" + no_entry + "), not a USB serial adapter: " + usb_only + dev + "/ttyUSB5.",
         false},
        {"off, a serial port with no entry in the device tree", [] {}, AutoSetRequest::Off, "ttyUSB5",
         dev + "/ttyUSB5 is a serial port that the system's device tree does not show (no " + sys +
             "/class/tty/" + no_entry + "), not a USB serial adapter: " + usb_only + dev + "/ttyUSB5.",
         false},
        {"no saved port", [this] { saved = ""; }, AutoSetRequest::On, "",
         "no radio port is saved: name it with --port PATH.", false},
        {"the radio not set now", [this] { set_error = "the system clock is not synchronised."; }, AutoSetRequest::On,
         dev + "/ttyUSB1",
         "the radio's clock was not set now: the system clock is not synchronised; the rule in " + rule_file +
             " stays, and sets it whenever this adapter is plugged in.",
         true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(rule_file);
        root = true;
        saved = dev + "/ttyUSB1";
        set_error.clear();
        failing.clear();
        commands.clear();
        c.make();
        Outcome r = run(c.action, c.port);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "zorvsetime: " + c.err + "\n") << c.what;
        EXPECT_EQ(exists(rule_file), c.rule_stays) << c.what;
        if (!c.rule_stays) {
            EXPECT_TRUE(commands.empty()) << c.what;
        }
    }
}

} // namespace

// One rule for the plug-in set's sets, whoever makes them (the watcher, the window): when the
// radio appears, every --every minutes after the last set, and never two within a minute.
TEST(AutoSetRule, SetsWhenItAppearsAndEveryMinutesButNeverTwiceWithinAMinute)
{
    const time_t now = 1800000000;
    struct Case {
        const char* what;
        time_t last; // 0: none known
        int every;
        bool appearing;
        bool due;
    };
    const Case cases[] = {
        {"connected, never set", 0, 0, true, true},
        {"connected, set an hour ago", now - 3600, 0, true, true},
        {"connected 10 s after the watcher set it", now - 10, 5, true, false},
        {"connected 59 s after the watcher set it", now - 59, 0, true, false},
        {"connected 60 s after", now - 60, 0, true, true},
        {"no --every: not again while it stays", now - 3600, 0, false, false},
        {"--every 5, 4 minutes after", now - 240, 5, false, false},
        {"--every 5, 5 minutes after", now - 300, 5, false, true},
        {"--every 5, its timer a second early", now - 299, 5, false, true},
        {"--every 1, 30 s after another's set", now - 30, 1, false, false},
        {"--every 1, 60 s after", now - 60, 1, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(auto_set_due_now(c.last, c.every, now, c.appearing), c.due) << c.what;
}
