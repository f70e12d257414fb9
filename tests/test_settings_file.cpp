// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings store and its preferences file: what a save writes and a load gives back,
// and the file on its way to the toolkit: only a file its reader handles is parsed;
// anything else is set aside next to it and the defaults apply. Loads and saves of bad
// files run in a child process, so that a crash or a hang shows as a failed case.
#include <gtest/gtest.h>

#include <FL/Fl_Preferences.H>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/ubitx_main.h"
#include "settings/ubitx_status.h"
#include "tests/support/temp_dir.h"
#include "zorv_version.h"

namespace fs = std::filesystem;

namespace {

// n bytes of comment lines, the last one ending in a line feed.
std::string comments(std::size_t n)
{
    // Full lines are 80 bytes: a semicolon, 78 dashes and a line feed. The loop stops with at most
    // 80 bytes to go, which the last line fills. For n = 200 it adds two lines (160 bytes), then a
    // semicolon, 38 dashes and a line feed. The last line needs at least 2 bytes, so n must be 2
    // or more and not one above a multiple of 80.
    std::string text;
    while (text.size() + 80 < n)
        text += ";" + std::string(78, '-') + "\n";
    return text + ";" + std::string(n - text.size() - 2, '-') + "\n";
}

std::string slurp(const fs::path& p)
{
    // A file that is missing or cannot be opened reads as an empty string, so comparing with
    // non-empty text also proves that the file is there. Opening a FIFO that has no writer would
    // block, so the FIFO cases check the file type instead.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a settings file begins with before its first entry, as a save writes it: the files
// the tests write by hand start the same way.
const std::string& header()
{
    // Built once, on the first call, by a real save into a temporary folder. HomeDir is global, so
    // its value is copied first and put back after the file has been read; a test that has already
    // set it sees no change.
    static const std::string text = [] {
        const std::string home = HomeDir;
        testsupport::TempDir folder("zorv-header");
        HomeDir = folder.path + "/";
        status s;
        EXPECT_TRUE(s.saveLastState());
        const std::string saved = slurp(prefs_file_path());
        HomeDir = home;
        // The search finds the line feed before the version entry, and + 1 keeps that line feed in
        // the header. Were there no such entry, npos + 1 would wrap to 0 and the header would come
        // out empty.
        return saved.substr(0, saved.find("\nversion:") + 1);
    }();
    return text;
}

// What a child process did: its text on stdout, and how it ended.
struct Outcome {
    bool finished = false; // false: still running at the deadline, and killed
    int signal = 0;
    std::string out;
};

// Runs fn in a child process that writes its result to `out`; kills it after `seconds`.
Outcome in_child(const std::function<std::string()>& fn, double seconds = 15)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    // The child gets a copy of the memory: it sees the HomeDir the test has set, and what it
    // changes in settings objects is lost with it. Only the text in the pipe and changes on disk
    // reach the parent; an EXPECT that fails inside fn does not.
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string text = fn();
        (void)!write(fds[1], text.data(), text.size());
        // _exit skips static destructors and the flushing of stdio buffers copied from the parent,
        // and keeps the child from returning into the test and running the rest a second time.
        _exit(0);
    }
    // The parent's copy of the write end has to go, or the last read loop would wait for an end of
    // file that never comes.
    close(fds[1]);
    Outcome o;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int st = 0;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits up to 20 ms, which also paces the loop. Reading while the child runs matters
        // because a child with more output than the pipe holds would block in write and be taken
        // for hung.
        if (poll(&p, 1, 20) > 0) {
            char buf[4096];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0)
                o.out.append(buf, size_t(n));
        }
        if (waitpid(pid, &st, WNOHANG) == pid) {
            o.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            break;
        }
    }
    // Output can arrive between the last poll and the child's end. With the child gone, read
    // returns 0 once the pipe is empty.
    for (char buf[4096];;) { // what was left in the pipe
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        o.out.append(buf, size_t(n));
    }
    close(fds[0]);
    if (o.finished && WIFSIGNALED(st))
        o.signal = WTERMSIG(st);
    return o;
}

::testing::AssertionResult ended_well(const Outcome& o)
{
    // Checked first, since a child killed at the deadline has signal 0 and would otherwise pass.
    if (!o.finished)
        return ::testing::AssertionFailure() << "hung";
    if (o.signal)
        return ::testing::AssertionFailure() << "killed by signal " << o.signal;
    return ::testing::AssertionSuccess();
}

std::string load_in_child()
{
    // The text is written only after fn returns, so a load that crashes or hangs gives an empty
    // string and not "NONE". A file the child sets aside has really moved on disk, and the test
    // can look at it afterwards.
    Outcome o = in_child([] {
        status s;
        s.loadLastState();
        return s.serial_port;
    });
    EXPECT_TRUE(ended_well(o)) << "load";
    return o.out;
}

// Whether the save says that the file now holds `port`.
bool save_in_child(const std::string& port)
{
    Outcome o = in_child([port] {
        status s;
        s.serial_port = port;
        return std::string(s.saveLastState() ? "saved" : "lost");
    });
    EXPECT_TRUE(ended_well(o)) << "save";
    return o.out == "saved";
}

// Each test gets a temporary folder of its own as the program's data folder. The tests reach the
// preferences file through file and the set-aside copies through aside(), and use status objects,
// in this process or in a child, for the program's side.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { HomeDir = dir.string() + "/"; }

    void store(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    fs::path aside(int n = 0) const
    {
        return dir / ("ZORVSETIME.prefs.bad" + (n ? "." + std::to_string(n) : std::string()));
    }

    // The file's "name:value" entries.
    std::map<std::string, std::string> entries() const
    {
        std::map<std::string, std::string> found;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            auto colon = line.find(':');
            if (!line.empty() && line[0] != ';' && colon != std::string::npos)
                found[line.substr(0, colon)] = line.substr(colon + 1);
        }
        return found;
    }

    // Has to stay above dir and file, which are initialised from it in the order of declaration.
    testsupport::TempDir home{"zorv-prefs"};
    const fs::path dir = home.path, file = dir / "ZORVSETIME.prefs";
};

// Shapes of text seen safe in the toolkit's reader (and as written by the toolkit).
TEST(PrefsText, ShapesTheReaderHandlesAreAccepted)
{
    const std::string h = header();
    // The edges are counted: "serial_port:" is 12 bytes, so 988 more make the 1000-byte line, and
    // the longest group name here has 64 characters. In the split escape, the backslash and 0 end
    // one line and +14 goes on with the rest of the same three-digit octal escape.
    const std::string accepted[] = {
        "",
        h,
        h + "version:0.01.20\nserial_port:/dev/ttyUSB0\n",
        h + "serial_port:/dev/ttyUSB0",                                   // no last line feed
        h + "serial_port:\n",                                             // empty value
        "; FLTK preferences file format 1.0\r\n[.]\r\nserial_port:COM4\r\n", // edited on Windows
        h + "serial_port:" + std::string(988, 'p') + "\n",                // a 1000-byte line
        h + "serial_port:p\n+qq\n+\\\\r\n",                               // continuations
        h + "serial_port:\\0\n+14\\n\\r\\\\\\377\\000\n",                 // an escape split over lines
        h + "serial_port:/dev/tty\xc3\xa9 \t x\n",                        // UTF-8, tab, spaces
        h + "; a comment [x\n;\n\n\n",
        h + "serial_port:a\n[./sub]\nx:y\n[./sub/deeper.one_2-x]\n[.]\nversion:1\n",
        h + "[./" + std::string(64, 'g') + "]\nx:y\n",
        h + "weird name with spaces:v\n\tindented:v\n",
        h + comments(PREFS_MAX_SIZE - h.size()),                          // exactly the limit
    };
    for (const std::string& text : accepted)
        EXPECT_TRUE(prefs_text_is_safe(text)) << text.substr(0, 120);
}

TEST(PrefsText, AnythingElseIsRejected)
{
    const std::string h = header();
    struct Case {
        const char* why;
        std::string text;
    };
    // Several rows sit one step past a row accepted above: a 1001-byte line (12 + 989), a group
    // name of 65, one byte over the size limit. The escape with 400 is octal for 256, which no
    // longer fits a byte. The NUL row gives its length, 16, because a string built from a plain
    // literal would end at the NUL.
    const Case rejected[] = {
        {"the reported crash", h + "[serial]\nport:/dev/ttyUSB0\n"},
        {"unclosed group", h + "[x\na\n"},
        {"group without ./", h + "[.x]\na:b\n"},
        {"parent group", h + "[..]\na:b\n"},
        {"empty group", h + "[]\na:b\n"},
        {"bare bracket", h + "[\na:b\n"},
        {"group with ./ but odd name", h + "[./a b]\n"},
        {"group with an empty name", h + "[./]\n"},
        {"group with an empty segment", h + "[./a//b]\n"},
        {"group ending in a slash", h + "[./a/]\n"},
        {"group named ..", h + "[./a/..]\n"},
        {"group with text after it", h + "[./a]x\n"},
        {"group name too long", h + "[./" + std::string(65, 'g') + "]\n"},
        {"group line with a CR inside", h + "[./a\r]\n"},
        {"random text", "\x17\x92 some words\n[[[ ]]\n:::\n\x01\x02"},
        {"line of 1001 bytes", h + "serial_port:" + std::string(989, 'p') + "\n"},
        {"long line, no line feed", h + std::string(1001, ';')},
        {"one byte over the limit", h + comments(PREFS_MAX_SIZE - h.size() + 1)},
        {"continuation first", "+x\n"},
        {"continuation after a blank line", h + "serial_port:a\n\n+b\n"},
        {"continuation after a comment", h + "serial_port:a\n;c\n+b\n"},
        {"continuation after a group", h + "serial_port:a\n[.]\n+b\n"},
        {"backslash at the end", h + "serial_port:a\\\n"},
        {"backslash at the end of the file", h + "serial_port:a\\"},
        {"short octal escape", h + "serial_port:\\0\n"},
        {"short octal escape, then a blank line", h + "serial_port:\\01\n\nversion:1\n"},
        {"escape of a digit 9", h + "serial_port:\\9xx\n"},
        {"octal escape over 377", h + "serial_port:\\400\n"},
        {"unknown escape", h + "serial_port:\\x\n"},
        {"entry without a colon", h + "serial_port\n"},
        {"entry without a name", h + ":x\n"},
        {"NUL byte", h + std::string("serial_port:a\0b\n", 16)},
        {"control byte", h + "serial_port:a\x1b[0m\n"},
        {"CR inside a line", h + "serial_port:a\rb\n"},
        {"two CRs at the end", h + "serial_port:a\r\r\n"},
        {"DEL byte", h + "serial_port:a\x7f\n"},
    };
    for (const Case& c : rejected)
        EXPECT_FALSE(prefs_text_is_safe(c.text)) << c.why;
}

TEST_F(SettingsFile, FirstRunDefaultsAndWhatASaveWrites)
{
    status s;
    EXPECT_EQ(s.serial_port, "NONE");
    EXPECT_EQ(s.mainwin_color, 0u);
    s.loadLastState();
    EXPECT_EQ(s.serial_port, "NONE");

    s.mainwin_color = 88; // lasts for this run only
    EXPECT_TRUE(s.saveLastState());
    // Comparing the whole map shows that nothing else is written: mainwin_color is 88 in s, yet
    // has no entry.
    EXPECT_EQ(entries(), (std::map<std::string, std::string>{{"version", ZORV_VERSION}, {"serial_port", "NONE"}}));

    s.serial_port = "/dev/ttyUSB0";
    EXPECT_TRUE(s.saveLastState());
    status next;
    next.loadLastState();
    EXPECT_EQ(next.serial_port, "/dev/ttyUSB0");
    EXPECT_EQ(next.mainwin_color, 0u);
}

// What a load gives for a port name the program saved, or one written into the file by
// hand; every file the program writes is one its reader takes.
TEST_F(SettingsFile, PortNamesAsTheyLoad)
{
    std::string every_byte;
    // An int counter, as an 8-bit one could never reach 256. The string leaves out byte 0 and
    // contains a slash, so it is not a bare name and loads without /dev/ in front.
    for (int c = 1; c < 256; ++c)
        every_byte += char(c);
    const std::size_t max = PORT_NAME_MAX;
    struct Case {
        const char* what;
        std::string saved;  // by the program; "" when `stored` is the file's text instead
        std::string stored; // the whole file, written by hand
        std::string loads;
    };
    const std::string h = header();
    // A name without a folder loads as the port it names, in /dev: as the command line and the
    // port window name it.
    auto in_dev = [](const std::string& bare) { return "/dev/" + bare; };
    // The name is cut to max characters before /dev/ is put in front of a bare one, so a load can
    // give max + 5 characters. Saved again, that longer name has its folder already and is cut to
    // max: /dev/tty with max - 3 letters after it comes back with max - 8. The rows of 600 by hand
    // show the same order: tty and 597 letters become /dev/tty and max - 3 letters.
    const Case cases[] = {
        {"none", "NONE", "", "NONE"},
        {"a device", "/dev/ttyUSB0", "", "/dev/ttyUSB0"},
        {"a bare tty name", "ttyUSB0", "", "/dev/ttyUSB0"},
        {"the longest name", std::string(max, 'p'), "", in_dev(std::string(max, 'p'))},
        {"the longest name a load gives, saved again", "/dev/tty" + std::string(max - 3, 'q'), "",
         "/dev/tty" + std::string(max - 8, 'q')},
        {"every byte escaped, cut", "/dev/" + std::string(max, '\x80'), "", "/dev/" + std::string(max - 5, '\x80')},
        {"backslashes", std::string(max, '\\'), "", in_dev(std::string(max, '\\'))},
        {"control bytes, cut", "/dev/" + std::string(max, '\001'), "", "/dev/" + std::string(max - 5, '\001')},
        {"every byte", every_byte, "", every_byte},
        {"ends in a backslash", "ends in a backslash \\", "", in_dev("ends in a backslash \\")},
        {"a group line's shape", "[serial]", "", in_dev("[serial]")},
        {"a continuation's shape", "+plus", "", in_dev("+plus")},
        {"line breaks and a tab", "a\nb\rc\td", "", in_dev("a\nb\rc\td")},
        {"by hand: ttyS0", "", h + "serial_port:ttyS0\n", "/dev/ttyS0"},
        {"by hand: /dev/ttyS0", "", h + "serial_port:/dev/ttyS0\n", "/dev/ttyS0"},
        {"by hand: COM4", "", h + "serial_port:COM4\n", in_dev("COM4")},
        {"by hand: tty later in the name", "", h + "serial_port:xttyS0\n", in_dev("xttyS0")},
        {"by hand: 600 characters", "", h + "serial_port:" + std::string(600, 'p') + "\n", in_dev(std::string(max, 'p'))},
        {"by hand: a bare tty name of 600", "", h + "serial_port:tty" + std::string(597, 'q') + "\n",
         "/dev/tty" + std::string(max - 3, 'q')},
        {"by hand: no port entry", "", h + "version:" ZORV_VERSION "\n", "NONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows with no file text of their own go through a save, and the program's reader must
        // accept what it wrote, even for names with line breaks or control bytes.
        if (c.stored.empty()) {
            status s;
            s.serial_port = c.saved;
            EXPECT_TRUE(s.saveLastState());
            const std::string text = slurp(file);
            EXPECT_TRUE(prefs_text_is_safe(text)) << text.substr(0, 300);
        } else {
            store(c.stored);
        }
        status next;
        next.loadLastState();
        EXPECT_EQ(next.serial_port, c.loads);
        EXPECT_FALSE(fs::exists(aside()));
        fs::remove(file);
    }
}

TEST_F(SettingsFile, SaveCreatesAMissingFolder)
{
    HomeDir = dir.string() + "/gone/deeper/";
    status s;
    s.serial_port = "/dev/ttyACM0";
    EXPECT_TRUE(s.saveLastState());
    status next;
    next.loadLastState();
    EXPECT_EQ(next.serial_port, "/dev/ttyACM0");
}

// The command line's reader of the saved port, in a home folder of the test's own: it reads,
// and never creates, renames or writes anything, whatever it finds.
TEST_F(SettingsFile, TheSavedPortIsReadForTheCommandLineAndNothingIsChanged)
{
    const char* home_before = getenv("HOME");
    const std::string saved_home = home_before ? home_before : "";
    const fs::path data = dir / "ubitx.files"; // where users' settings are: a new name would lose them
    const std::string prefs = (data / "ZORVSETIME.prefs").string();
    const std::string plain = (dir / "plain-file").string();
    std::ofstream(plain) << "x";

    enum Kind { Nothing, File, Fifo };
    struct Case {
        const char* what;
        const char* home; // nullptr: unset; "=": the test's folder
        Kind kind;
        std::string content;
        SavedPort::State state;
        std::string port, where;
    };
    const Case cases[] = {
        {"HOME unset", nullptr, Nothing, "", SavedPort::NoHome, "", ""},
        {"HOME empty", "", Nothing, "", SavedPort::NoHome, "", ""},
        {"HOME missing", "/nonexistent/home", Nothing, "", SavedPort::HomeUnusable, "", "/nonexistent/home"},
        {"HOME a file", plain.c_str(), Nothing, "", SavedPort::HomeUnusable, "", plain},
        {"nothing saved yet", "=", Nothing, "", SavedPort::Read, "NONE", ""},
        {"a port saved", "=", File, header() + "serial_port:ttyUSB3\n", SavedPort::Read, "/dev/ttyUSB3", ""},
        {"a group line the toolkit's reader crashes on", "=", File, header() + "[serial]\nport:x\n",
         SavedPort::Damaged, "", prefs},
        {"control bytes", "=", File, std::string(100, '\x01'), SavedPort::Damaged, "", prefs},
        {"a megabyte", "=", File, std::string(1 << 20, 'a'), SavedPort::Damaged, "", prefs},
        {"a FIFO", "=", Fifo, "", SavedPort::Damaged, "", prefs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data);
        // A known old modification time, put on the file after its content: any rewrite, even with
        // the same bytes, would move it.
        timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_TRUE(c.kind == Nothing || fs::create_directory(data));
        if (c.kind == File)
            std::ofstream(prefs, std::ios::binary) << c.content;
        ASSERT_TRUE(c.kind != File || utimensat(AT_FDCWD, prefs.c_str(), old_times, 0) == 0);
        ASSERT_TRUE(c.kind != Fifo || mkfifo(prefs.c_str(), 0600) == 0);
        if (!c.home)
            unsetenv("HOME");
        else
            setenv("HOME", std::string(c.home) == "=" ? home.path.c_str() : c.home, 1);

        const std::string window_folder = HomeDir;
        progstatus.serial_port = "/dev/ttyWINDOW";
        // Runs in this process, not in a child, so a reader that blocked on the FIFO row or
        // crashed on the group row would take the test run with it.
        SavedPort got = saved_serial_port();
        EXPECT_EQ(got.state, c.state);
        EXPECT_EQ(got.port, c.port);
        EXPECT_EQ(got.where, c.where);
        EXPECT_EQ(HomeDir, window_folder) << "the window's data folder is left alone";
        EXPECT_EQ(progstatus.serial_port, "/dev/ttyWINDOW") << "and so is its settings record";

        if (c.kind == Nothing) {
            EXPECT_FALSE(fs::exists(data)) << "no data folder made";
            continue;
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(data))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"ZORVSETIME.prefs"}) << "nothing renamed or added";
        if (c.kind == File) {
            struct stat st;
            ASSERT_EQ(stat(prefs.c_str(), &st), 0);
            EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << "not rewritten";
            EXPECT_EQ(slurp(prefs), c.content);
        }
    }
    if (home_before)
        setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(SettingsFile, BadFilesAreSetAsideAndTheDefaultsApply)
{
    // Each line is acceptable as text; the size alone, a million bytes, rules the file out. Its
    // port entry comes early, so the NONE expected below also shows that nothing is taken from the
    // part under the limit.
    std::string flood = header();
    flood += "serial_port:/dev/ttyUSB0\n";
    for (int i = 0; flood.size() < 1000000; ++i)
        flood += "e" + std::to_string(i) + ":v\n";
    std::string random;
    unsigned x = 12345;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1103515245 + 12345;
        random += char(x >> 16);
    }
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::function<bool(const fs::path&)> kept; // is this what was made?
    };
    auto text_case = [](const std::string& text) {
        return std::make_pair(
            std::function<void(const fs::path&)>([text](const fs::path& p) { std::ofstream(p, std::ios::binary) << text; }),
            std::function<bool(const fs::path&)>([text](const fs::path& p) { return slurp(p) == text; }));
    };
    std::vector<Case> cases;
    for (auto [what, text] : {std::make_pair("the reported crash", header() + "[serial]\nport:/dev/ttyUSB0\n"),
                              std::make_pair("a group line in the middle",
                                             header() + "serial_port:/dev/ttyUSB0\n[.x]\nversion:1\n"),
                              std::make_pair("random bytes", random),
                              std::make_pair("1 MB of short entries", flood)}) {
        auto [make, kept] = text_case(text);
        cases.push_back({what, make, kept});
    }
    cases.push_back({"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
                     [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }});
    // A read of this one never ends. The check reads the link itself, so it must have been moved
    // as a link.
    cases.push_back({"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                     [](const fs::path& p) { return fs::read_symlink(p) == "/dev/zero"; }});
    cases.push_back({"a folder", [](const fs::path& p) { fs::create_directory(p); std::ofstream(p / "inside") << "x"; },
                     [](const fs::path& p) { return slurp(p / "inside") == "x"; }});
    // A save that followed this link would create the file nowhere; the loop below checks that it
    // does not appear.
    cases.push_back({"a dangling link", [this](const fs::path& p) { fs::create_symlink(dir / "nowhere", p); },
                     [this](const fs::path& p) { return fs::read_symlink(p) == dir / "nowhere"; }});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(file);
        EXPECT_EQ(load_in_child(), "NONE");
        // symlink_status looks at the entry itself; a plain exists follows links and would call
        // the dangling one missing.
        if (!fs::exists(fs::symlink_status(aside()))) {
            ADD_FAILURE() << "not set aside";
            fs::remove_all(file);
            continue;
        }
        EXPECT_TRUE(c.kept(aside())) << "set aside as it was";
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        EXPECT_FALSE(fs::exists(dir / "nowhere")) << "nothing written through the link";

        // The next save writes a good file.
        EXPECT_TRUE(save_in_child("/dev/ttyACM1"));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(load_in_child(), "/dev/ttyACM1");
        EXPECT_TRUE(c.kept(aside()));
        fs::remove_all(file);
        // Frees the unnumbered name; otherwise the next row's file would go to .bad.1 and the
        // check above would look at the old one.
        fs::remove_all(aside());
    }
    EXPECT_TRUE(fs::is_character_file("/dev/zero"));
}

TEST_F(SettingsFile, ASetAsideFileIsNeverOverwritten)
{
    std::ofstream(aside()) << "the user's own notes";
    std::vector<std::string> bad;
    // Each bad file differs, so the loop below can tell which went where: .bad is taken, and the
    // three go to .bad.1, .bad.2 and .bad.3 in turn.
    for (int i = 0; i < 3; ++i) {
        bad.push_back(header() + "[bad" + std::to_string(i) + "]\nport:x\n");
        store(bad.back());
        EXPECT_EQ(load_in_child(), "NONE");
    }
    EXPECT_EQ(slurp(aside()), "the user's own notes");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(slurp(aside(i + 1)), bad[i]);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SettingsFile, ABadFileThatCannotBeSetAsideIsNeverParsed)
{
    // Takes .bad and .bad.1 to .bad.99, each holding its own number. With these 100 names in use
    // the program does not go on to .bad.100, so the file has to stay where it is, unparsed and
    // unchanged.
    for (int n = 0; n < 100; ++n)
        std::ofstream(aside(n)) << n;
    const std::string crash = header() + "[serial]\nport:/dev/ttyUSB0\n";
    store(crash);
    EXPECT_EQ(load_in_child(), "NONE");
    EXPECT_FALSE(save_in_child("/dev/ttyUSB1")) << "lost, as when the file cannot be written, and said so";
    EXPECT_EQ(slurp(file), crash);
    EXPECT_EQ(slurp(aside(99)), "99");
    EXPECT_FALSE(fs::exists(aside(100)));
}

// The save reads the file back before writing: it is guarded the same way.
TEST_F(SettingsFile, TheSaveSetsAsideAFileThatWentBadMeanwhile)
{
    store(header() + "serial_port:/dev/ttyUSB0\n");
    EXPECT_EQ(load_in_child(), "/dev/ttyUSB0");
    const std::string crash = header() + "[serial]\nport:/dev/ttyUSB0\n";
    store(crash);
    // The result is not used; the two checks after it show what the save did. The child made a
    // fresh status and never called loadLastState, so it was the save itself that found the bad
    // file.
    save_in_child("/dev/ttyUSB3");
    EXPECT_EQ(slurp(aside()), crash);
    EXPECT_EQ(load_in_child(), "/dev/ttyUSB3");

    fs::remove(file);
    // The good file is gone and .bad still holds the crash text, so the FIFO has to go to .bad.1.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    save_in_child("/dev/ttyUSB4");
    EXPECT_TRUE(fs::is_fifo(aside(1)));
    EXPECT_EQ(load_in_child(), "/dev/ttyUSB4");
}

// The size limit: a valid file one byte over it is set aside, one at it is read.
TEST_F(SettingsFile, TheSizeLimitIsExact)
{
    std::string body = header() + "serial_port:/dev/ttyUSB0\n";
    std::string at = body + comments(PREFS_MAX_SIZE - body.size());
    ASSERT_EQ(at.size(), PREFS_MAX_SIZE);
    store(at);
    EXPECT_EQ(load_in_child(), "/dev/ttyUSB0");
    EXPECT_FALSE(fs::exists(aside()));
    // One more blank line is acceptable as text, so only the size can be the reason for setting
    // the file aside.
    store(at + "\n");
    EXPECT_EQ(load_in_child(), "NONE");
    EXPECT_TRUE(slurp(aside()) == at + "\n");
}

} // namespace
