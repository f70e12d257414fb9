// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The command line in-process, with the kernel's clock state scripted and radios on
// pseudo-terminals. Nothing here scans /dev: --list-ports is tested over a folder of links
// in test_port_scan.
#include <gtest/gtest.h>

#include <sys/timex.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/command_line.h"
#include "radio/messages.h"
#include "radio/ubitx_comm.h"
#include "tests/support/fake_adjtimex.h"
#include "tests/support/pty.h"
#include "tests/support/radio.h"
#include "tests/support/temp_dir.h"
#include "zorv_version.h"

using testsupport::KernelClock;
using testsupport::Pty;
using testsupport::PtyRadio;

namespace {

using testsupport::SYNCHRONISED;
using testsupport::UNKNOWN;
using testsupport::UNSYNCHRONISED;

// What one run leaves behind: the exit status and the full text of both streams, so the tests can
// compare whole messages rather than fragments.
struct Outcome {
    int status;
    std::string out, err;
};

// The reader used unless a test passes another: the settings were read and hold no port. A null
// reader is a different case and gives different messages.
SavedPort saved_nothing()
{
    return SavedPort{SavedPort::Read, "", ""};
}

// Calls command_line as main would, but with string streams for its output, so nothing has to be
// captured from the terminal and a run needs no process of its own.
Outcome run(std::vector<std::string> args, Saved_Port_Reader saved = saved_nothing)
{
    // The program's name takes argv[0], so the options start at index 1 as in a real call.
    args.insert(args.begin(), "zorvsetime");
    std::vector<const char*> argv;
    // The pointers lead into the strings held by args, which must not change until command_line
    // returns. Looping by reference matters: pointers into a copy would dangle after each step.
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    int status = command_line(int(argv.size()), argv.data(), out, err, saved);
    return Outcome{status, out.str(), err.str()};
}

class CommandLine : public ::testing::Test {
protected:
    // Each test starts from a synchronised clock; a test about another state scripts it again
    // before its run.
    void SetUp() override { testsupport::script_kernel_clock(SYNCHRONISED); }
};

// A wrong command line ends with status 2, while a port or clock that stops a well-formed one ends
// with 1, as the later tests expect.
TEST_F(CommandLine, UsageErrorsGiveTwoAndTouchNothing)
{
    // Here says is only the middle of the message: the loop below adds the program's name in front
    // and the hint about --help behind.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Both spellings, '--every 0' and '--every=0', must give the same text, and 0 and 1441 lie
    // just outside the range of 1 to 1440. An unknown option is reported even when --help stands
    // beside it.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--set-time", "now"}, "unexpected argument 'now'"},
        {{"--set-time", "--port"}, "option '--port' needs a PATH"},
        {{"--set-time", "--port="}, "option '--port' needs a PATH"},
        {{"--set-time", "--list-ports"}, "give one of --set-time, --list-ports and --auto-set"},
        {{"--port", "/dev/ttyUSB0"}, "--port and --force go with --set-time"},
        {{"--force", "--list-ports"}, "--port and --force go with --set-time"},
        {{"--bogus", "--help"}, "unknown option '--bogus'"},
        {{"--auto-set"}, "option '--auto-set' needs on, off or status"},
        {{"--auto-set", "yes"}, "option '--auto-set' takes on, off or status, not 'yes'"},
        {{"--auto-set=yes"}, "option '--auto-set' takes on, off or status, not 'yes'"},
        {{"--auto-set=on", "--every=0"}, "option '--every' takes a number of minutes from 1 to 1440"},
        {{"--help=yes"}, "unknown option '--help=yes'; did you mean '--help'?"},
        {{"--auto-set", "on", "--every", "0"}, "option '--every' takes a number of minutes from 1 to 1440"},
        {{"--auto-set", "on", "--every", "1441"}, "option '--every' takes a number of minutes from 1 to 1440"},
        {{"--auto-set", "on", "--every", "5m"}, "option '--every' takes a number of minutes from 1 to 1440"},
        {{"--auto-set", "off", "--every", "5"}, "--every goes with --auto-set on"},
        {{"--set-time", "--every", "5"}, "--every goes with --auto-set on"},
        {{"--auto-set", "status", "--port", "/dev/ttyUSB0"}, "--port does not go with --auto-set status"},
        {{"--auto-set", "off", "--force"}, "--force does not go with --auto-set off"},
        {{"--auto-set", "status", "--force"}, "--force does not go with --auto-set status"},
        {{"--auto-set", "on", "--set-time"}, "give one of --set-time, --list-ports and --auto-set"},
        // The kernel says whether a time program keeps the clock: nothing to overrule here.
        {{"--trust-clock", "on"}, "--trust-clock is for Windows, whose time service may not know of the program "
                                  "that keeps the clock; here the system itself says whether it is synchronised"},
        // A near miss names the option meant.
        {{"--set-tim"}, "unknown option '--set-tim'; did you mean '--set-time'?"},
        {{"--set-time", "--lst-ports"}, "unknown option '--lst-ports'; did you mean '--list-ports'?"},
        {{"--set-time", "--froce"}, "unknown option '--froce'; did you mean '--force'?"},
        {{"-help"}, "unknown option '-help'; did you mean '--help'?"},
        {{"--pot=/dev/ttyUSB0"}, "unknown option '--pot=/dev/ttyUSB0'; did you mean '--port'?"},
        {{"set-time"}, "unexpected argument 'set-time'; did you mean '--set-time'?"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(r.out, "") << c.says;
        // Compared whole, so a second complaint or a missing line end fails too. For '-x' the full
        // line is "zorvsetime: unknown option '-x' (zorvsetime --help lists the options)".
        EXPECT_EQ(r.err, std::string("zorvsetime: ") + c.says + " (zorvsetime --help lists the options)\n");
    }
    // Read once after the whole table: a single look at the clock by any row would fail it.
    EXPECT_EQ(testsupport::kernel_clock_reads(), 0) << "nothing was done";
}

TEST_F(CommandLine, HelpAndVersion)
{
    // --help wins over --set-time: with no port given or saved, an attempt to set the radio would
    // have ended with 1 instead of 0.
    Outcome help = run({"--set-time", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Looks for the option names only, so the descriptions around them can be reworded without
    // touching this test.
    for (const char* option : {"--set-time", "--port PATH", "--force", "--list-ports", "--auto-set on", "--every MINUTES",
                               "--auto-set off", "--auto-set status", "--version", "-h, --help"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_NE(help.out.find("default: the port the window saved"), std::string::npos);
    Outcome h = run({"-h"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, help.out) << "-h is --help";

    Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "zorvsetime " ZORV_VERSION "\n");
}

// The build without a window has no saved port: whatever needs one says so, never a silent 1.
TEST_F(CommandLine, WithoutSettingsSetTimeAndAutoSetNeedAPort)
{
    // The first element spells out its type so that the compiler can deduce the list's element
    // type; the bare braces after it then convert to it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--set-time", "--force"}, {"--auto-set", "on"}, {"--auto-set", "on", "--every", "5"}}) {
        // A null reader makes the missing port a usage error with status 2. With a reader that
        // finds nothing saved, the same lack ends with 1.
        Outcome r = run(args, nullptr);
        EXPECT_EQ(r.status, 2) << args[0];
        // The sentence names the mode in full: "--set-time needs --port PATH here", but
        // "--auto-set on needs --port PATH here", whether or not --every was given.
        EXPECT_EQ(r.err, "zorvsetime: " + args[0] + (args[0] == "--auto-set" ? " on" : "") +
                             " needs --port PATH here (zorvsetime --help lists the options)\n");
    }
    Outcome help = run({"--help"}, nullptr);
    EXPECT_NE(help.out.find("needed with --set-time"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("saved"), std::string::npos) << "no saved port to promise here:\n" << help.out;
}

TEST_F(CommandLine, SetsTheClockAtTheSecondItNames)
{
    PtyRadio radio;
    Outcome r = run({"--set-time", "--port", radio.path()});
    // Asked as soon as the run returns: the port must be free by then, not only when the process
    // ends.
    EXPECT_TRUE(Cserial().CheckPort(radio.path())) << "the port is released";
    std::string got = radio.stop();
    // Fatal, because the checks below take apart text and commands that only a successful run
    // produces.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::smatch m;
    // regex_match must cover the whole output, so an extra line fails. The delay may be any number
    // with two decimals; the time in the first group is compared with the command itself below.
    ASSERT_TRUE(std::regex_match(r.out, m,
                                 std::regex("System clock synchronised, estimated error 2 ms\n"
                                            "Radio clock set to (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) UTC; "
                                            "the command was written \\d+\\.\\d\\d ms after that second began\n"
                                            "Waited for the second at [^\n]*priority[^\n]*\n")))
        << r.out;
    // Two commands of 11 bytes each make 22: first the one that opens the conversation, then the
    // clock command, which is sent[1] below.
    ASSERT_EQ(got.size(), 22u) << got;
    EXPECT_EQ(got.substr(0, 11), "L0000000000");
    const std::vector<PtyRadio::Command> sent = radio.commands();
    EXPECT_TRUE(testsupport::on_the_second(sent[1]));
    // Dropping the fraction gives the second in which the command was written: one written at
    // 12:00:05.003 must be reported as 12:00:05.
    time_t second = sent[1].utc.tv_sec;
    char named[32];
    strftime(named, sizeof(named), "%Y-%m-%d %H:%M:%S", gmtime(&second));
    EXPECT_EQ(m[1].str(), named) << "the line names the second sent";
}

TEST_F(CommandLine, TheSystemClocksStateDecidesUnlessForced)
{
    struct Case {
        const char* what;
        KernelClock kernel;
        bool force;
        bool refused;
        const char* says;
    };
    // An unknown state is let through without --force, and only the forced row prints a heading on
    // standard output.
    const Case cases[] = {
        {"not synchronised", UNSYNCHRONISED, false, true, ""},
        {"not synchronised, forced", UNSYNCHRONISED, true, false,
         "System clock NOT synchronised: the radio would copy a wrong time; setting the radio all the same, as "
         "--force asks\n"},
        // Unknown is no heading on every run.
        {"state unknown", UNKNOWN, false, false, ""},
    };
    for (const Case& c : cases) {
        testsupport::script_kernel_clock(c.kernel);
        // A new one for each row, so bytes left by one case cannot be taken for the next one's.
        Pty pty; // a silent radio: an attempt ends without an answer
        std::vector<std::string> args{"--set-time", "--port", pty.path()};
        if (c.force)
            args.push_back("--force");
        Outcome r = run(args);
        // Refused or tried, each row ends with 1, since the radio stays silent. What tells them
        // apart is the message and the bytes that reached the port.
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, c.says) << c.what;
        if (c.refused) {
            EXPECT_EQ(r.err, "zorvsetime: the system clock is not synchronised, so the radio would copy a wrong "
                             "time: wait until it is, or give --force to set the radio anyway.\n");
            EXPECT_EQ(pty.read_quiet(50), "") << c.what << ": nothing reaches the radio";
        } else {
            EXPECT_EQ(r.err, "zorvsetime: the radio did not answer on " + pty.path() +
                                 " within 2 seconds: check that it is switched on and that the USB cable carries data.\n")
                << c.what;
            EXPECT_EQ(pty.read_quiet(50), "L0000000000") << c.what << ": no clock command without an answer";
        }
    }
}

// The reader takes no arguments, so the tests steer it through these three. They outlive a test:
// set what a test depends on before its run.
std::string saved_port_value;
SavedPort::State saved_port_state = SavedPort::Read;
int saved_port_reads = 0;
SavedPort saved_port()
{
    ++saved_port_reads;
    // The path carries a raw escape byte on purpose, to show that the messages print it as visible
    // text and do not pass it to the terminal.
    return SavedPort{saved_port_state, saved_port_value, "/home/\x1b[31mham/ubitx.files/ZORVSETIME.prefs"};
}

TEST_F(CommandLine, WithoutPortTheSavedOneIsUsed)
{
    saved_port_state = SavedPort::Read;
    // An empty value and the word NONE both count as no port saved.
    for (const char* none : {"", "NONE"}) {
        saved_port_value = none;
        Outcome r = run({"--set-time"}, saved_port);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "zorvsetime: no radio port is saved: name it with --port PATH (zorvsetime --list-ports "
                         "lists them).\n");
        EXPECT_EQ(r.out, "");
    }

    // --port wins, and the settings are not even read.
    saved_port_reads = 0;
    Outcome named = run({"--set-time", "--port=/nonexistent/ttyUSB0"}, saved_port);
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "zorvsetime: " + open_error_text(comport::OpenError::Missing, "/nonexistent/ttyUSB0") + "\n");
    EXPECT_EQ(saved_port_reads, 0);

    // Given only through the reader, so bytes arriving here prove that the saved value was used.
    Pty saved;
    saved_port_value = saved.path();
    Outcome r = run({"--set-time"}, saved_port);
    EXPECT_EQ(r.status, 1) << "a silent radio";
    EXPECT_EQ(saved.read_quiet(50), "L0000000000") << "the saved port is the one used";
}

// Why the saved port could not be read decides the sentence: each says what to do, on one line.
TEST_F(CommandLine, EachReasonForNoSavedPortHasItsOwnSentence)
{
    // The doubled backslash stands for the four visible characters \x1b, which must replace the
    // single raw byte in the path from saved_port.
    const char* const shown = "/home/\\x1b[31mham/ubitx.files/ZORVSETIME.prefs";
    struct Case {
        SavedPort::State state;
        std::string says;
    };
    const Case cases[] = {
        {SavedPort::NoHome, "HOME is not set, so no saved port can be read: name the port with --port PATH."},
        {SavedPort::HomeUnusable, std::string("the home folder ") + shown +
                                      " cannot be read, so no saved port can be read: name the port with --port PATH."},
        {SavedPort::Damaged, std::string("the settings file ") + shown +
                                 " is damaged: name the port with --port PATH, or start the window once to set the "
                                 "file aside."},
    };
    // A port that would work: a run that ignored the state and used the value would leave bytes
    // here for the last check to find.
    Pty pty;
    saved_port_value = pty.path(); // never used: the state says it could not be read
    for (const Case& c : cases) {
        saved_port_state = c.state;
        // --force overrules only the clock's state, so a saved port that cannot be read still ends
        // the run.
        Outcome r = run({"--set-time", "--force"}, saved_port);
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_EQ(r.out, "") << c.says;
        EXPECT_EQ(r.err, "zorvsetime: " + c.says + "\n");
    }
    // Put back because the variable outlives this test.
    saved_port_state = SavedPort::Read;
    EXPECT_EQ(pty.read_quiet(50), "") << "nothing reached a port";
}

// Another program holding a port, as a terminal program would: a process of its own with
// the port open and locked; or, unlocked, one that merely has it open.
class HeldElsewhere {
public:
    // Returns only once the other process has the port, so a test can rely on it at once; throws
    // if that does not happen within about a second, 200 tries of 5 ms.
    explicit HeldElsewhere(const std::string& port, bool locked = true)
    {
        pid = fork();
        if (pid == 0) {
            // Holding this port alone, not the test's others.
            int fd = open(port.c_str(), O_RDWR | O_NOCTTY);
            // The port moves to descriptor 3 and everything from 4 up is closed. The lock belongs
            // to the open file, not to one descriptor, so it survives closing the first one and
            // the exec below. LOCK_NB makes a port already locked a failure rather than a wait.
            if (fd < 0 || dup2(fd, 3) != 3 || (locked && flock(3, LOCK_EX | LOCK_NB) != 0) ||
                close_range(4, ~0U, 0) != 0)
                _exit(1);
            // After 60 seconds the holder ends by itself, should the test die before its
            // destructor runs.
            execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            _exit(1);
        }
        // The system names it once sleep has started, with the port held.
        for (int tries = 0; tries < 200 && comm() != "sleep"; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The name turns to sleep only at the exec, which comes after the open and the lock, so
        // any other name here means one of the steps failed or took too long.
        if (comm() != "sleep") {
            // A constructor that throws gets no destructor call, so the child has to be ended
            // here.
            stop();
            throw std::runtime_error("the holder did not start: it could not open or lock " + port);
        }
    }
    ~HeldElsewhere() { stop(); }
    // As the system shows it.
    std::string named() const { return "sleep (process " + std::to_string(pid) + ")"; }
    std::string comm() const
    {
        std::string name;
        // If the file cannot be opened the name stays empty, which simply does not match.
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
        return name;
    }

private:
    void stop()
    {
        kill(pid, SIGKILL);
        // Waiting collects the child, so its hold on the port is over before the test goes on.
        waitpid(pid, nullptr, 0);
    }
    pid_t pid;
};

// What the user must fix comes in an order they can act on: the port first, then the
// clock's state, checked before anything is sent; every cause found is said, and each names
// the path actually tried.
TEST_F(CommandLine, CausesComeInTheOrderAUserCanActOnAndNameThePathTried)
{
    testsupport::TempDir here("zorv-cwd");
    std::ofstream(here.path + "/plain.txt") << "x";
    Pty held_port, radio;
    // The first holder locks its port and the second only has its port open. Only the lock makes a
    // port count as in use, as the rows below show.
    HeldElsewhere holder(held_port.path()), onlooker(radio.path(), false);
    const std::string held = held_port.path(), refusal = unsynchronised_refusal_text();
    // Left without its full stop, so that a row can end it with "." or go on with the hint about
    // ./plain.txt.
    const std::string missing = " is not there: plug in the radio's USB cable, or choose another port";
    const std::string busy = held + " is in use by " + holder.named() + ": close that program, then try again.";
    struct Case {
        const char* what;
        KernelClock clock;
        std::vector<std::string> args;
        std::vector<std::string> says; // each line after "zorvsetime: ", in order
    };
    // A name with a slash is used as given, and one without is looked for in /dev. The hint is
    // added only when this folder has a file of that name: plain.txt gets it, ttyNOSUCH7 does not.
    const Case cases[] = {
        {"a wrong port and a clock not synchronised", UNSYNCHRONISED, {"--port", "/dev/ttyNOSUCH7"},
         {"/dev/ttyNOSUCH7" + missing + ".", refusal}},
        {"a port another program holds, and the clock", UNSYNCHRONISED, {"--port", held}, {busy, refusal}},
        {"no saved port, and the clock", UNSYNCHRONISED, {},
         {"no radio port is saved: name it with --port PATH (zorvsetime --list-ports lists them).", refusal}},
        {"only the clock (another program has the port open, without its lock)", UNSYNCHRONISED,
         {"--port", radio.path()}, {refusal}},
        {"a port another program holds", SYNCHRONISED, {"--port", held}, {busy}},
        {"a bare name is looked for in /dev", SYNCHRONISED, {"--port", "ttyNOSUCH7"},
         {"/dev/ttyNOSUCH7" + missing + "."}},
        {"a bare name that is also a file here", SYNCHRONISED, {"--port", "plain.txt"},
         {"/dev/plain.txt" + missing +
          " (a name without a folder is looked for in /dev: give ./plain.txt for the one in this folder)."}},
        {"the file here, named as such", SYNCHRONISED, {"--port", "./plain.txt"},
         {"./plain.txt is not a serial port: choose the radio's serial port instead."}},
    };
    // The working folder belongs to the whole process, so it is put back after the loop. The
    // checks inside the loop are EXPECT, not ASSERT, so that a failing row cannot skip that.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(here.path);
    for (const Case& c : cases) {
        testsupport::script_kernel_clock(c.clock);
        std::vector<std::string> args{"--set-time"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = run(args);
        std::string said;
        // Joined in order and compared whole: the first row must give the line about the port,
        // then the refusal, and nothing else.
        for (const std::string& line : c.says)
            said += "zorvsetime: " + line + "\n";
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, said) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
    std::filesystem::current_path(before);
    // This port could be opened, so only the clock's state kept the command from being sent.
    EXPECT_EQ(radio.read_quiet(50), "") << "nothing was sent";
    EXPECT_EQ(held_port.read_quiet(50), "");
}

} // namespace
