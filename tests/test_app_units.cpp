// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings store.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ubitx_comm.h"
#include "app/ubitx_main.h"
#include "app/ubitx_status.h"
#include "app/ubitx_ui.h"
#include "zorv_version.h"
#include "tests/support/pty.h"

using testsupport::Pty;

namespace {

// A new folder under /tmp for as long as the object lives; the destructor removes it with all it
// holds. Pass it by reference: a copy would remove the folder while the first object still uses
// it.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/zorv-units-XXXXXX";
        if (!mkdtemp(tmpl))
            throw std::runtime_error("mkdtemp");
        path = tmpl;
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

// Built from HomeDir at each call, so it follows a test that changes HomeDir.
std::string prefs_file()
{
    return HomeDir + "/ZORVSETIME.prefs";
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the
// content is on disk before the caller loads it.
void store(const std::string& content)
{
    std::ofstream(prefs_file(), std::ios::binary) << content;
}

// The entries as plain text, read without FLTK so that a save is checked independently of the
// loader. A line splits at its first colon, so "a:b:c" gives "a" and "b:c"; comments and the "[.]"
// group line are passed over, and a missing file gives an empty map.
std::map<std::string, std::string> stored_entries()
{
    std::map<std::string, std::string> found;
    std::ifstream in(prefs_file());
    for (std::string line; std::getline(in, line);) {
        auto colon = line.find(':');
        if (!line.empty() && line[0] != ';' && colon != std::string::npos)
            found[line.substr(0, colon)] = line.substr(colon + 1);
    }
    return found;
}

const char HEADER[] = "; FLTK preferences file format 1.0\n; vendor: zorvsetime\n; application: ZORVSETIME\n\n[.]\n\n";

class Settings : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so each starts with an empty folder and no
    // saved settings.
    void SetUp() override { HomeDir = home.path + "/"; }
    TempDir home;
};

TEST_F(Settings, FirstRunDefaultsAndWhatASaveWrites)
{
    status s;
    EXPECT_EQ(s.serial_port, "NONE");
    EXPECT_EQ(s.mainwin_color, 0u);
    s.loadLastState();
    EXPECT_EQ(s.serial_port, "NONE");

    s.mainwin_color = 88; // lasts for this run only
    s.saveLastState();
    // The whole map is compared, so an extra key, such as one for the colour, fails here too.
    EXPECT_EQ(stored_entries(), (std::map<std::string, std::string>{{"version", ZORV_VERSION}, {"serial_port", "NONE"}}));

    s.serial_port = "/dev/ttyUSB0";
    s.saveLastState();
    // A second object starts from the defaults, so the port it reports can only have come from the
    // file.
    status next;
    next.loadLastState();
    EXPECT_EQ(next.serial_port, "/dev/ttyUSB0");
    EXPECT_EQ(next.mainwin_color, 0u);
}

TEST_F(Settings, StoredNamesAsLoaded)
{
    struct Case {
        std::string stored, loaded;
    };
    // Only a name that begins with "tty" gains "/dev/"; "xttyS0" shows that a match further in
    // does not count. The stored value is cut to 498 characters before the prefix is added: "tty"
    // and 597 q's become "tty" and 495 q's, then 503 characters with "/dev/".
    const Case cases[] = {
        {"ttyS0", "/dev/ttyS0"},         {"ttyUSB0", "/dev/ttyUSB0"},   {"/dev/ttyS0", "/dev/ttyS0"},
        {"COM4", "COM4"},                {"xttyS0", "xttyS0"},          {"NONE", "NONE"},
        {std::string(600, 'p'), std::string(498, 'p')},
        {"tty" + std::string(597, 'q'), "/dev/tty" + std::string(495, 'q')},
    };
    for (const Case& c : cases) {
        store(std::string(HEADER) + "serial_port:" + c.stored + "\n");
        status s;
        s.loadLastState();
        EXPECT_EQ(s.serial_port, c.loaded) << c.stored.substr(0, 20);
    }
}

TEST_F(Settings, UnreadableOrGarbageFilesGiveTheDefault)
{
    // The first content begins with a NUL, so its length of 20 is given; without it the string
    // would be empty. The last is well formed but has no serial_port entry.
    const std::string garbage[] = {std::string("\0\xff\xfe\x01 binary junk \n\n\x80", 20),
                                   "no header at all\n",
                                   std::string(HEADER) + "version:" ZORV_VERSION "\n"};
    for (const std::string& content : garbage) {
        store(content);
        status s;
        s.loadLastState();
        EXPECT_EQ(s.serial_port, "NONE");
    }
    // A folder where the file should be.
    unlink(prefs_file().c_str());
    // mkdir fails on a name that exists, hence the unlink of the loop's last file before it.
    ASSERT_EQ(mkdir(prefs_file().c_str(), 0700), 0);
    status s;
    s.loadLastState();
    EXPECT_EQ(s.serial_port, "NONE");
    // The folder was set aside, so the save writes a file.
    s.saveLastState();
    struct stat st;
    EXPECT_EQ(stat(prefs_file().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(Settings, SaveCreatesAMissingFolder)
{
    // Two levels are missing, so making only the last folder would not be enough.
    HomeDir = home.path + "/gone/deeper/";
    status s;
    s.serial_port = "/dev/ttyACM0";
    s.saveLastState();
    status next;
    next.loadLastState();
    EXPECT_EQ(next.serial_port, "/dev/ttyACM0");
}

// The command line's reader of the saved port, in a home folder of the test's own: it reads,
// and never creates, renames or writes anything, whatever it finds.
TEST_F(Settings, TheSavedPortIsReadForTheCommandLineAndNothingIsChanged)
{
    // The value is copied because setenv and unsetenv below may invalidate the pointer; afterwards
    // the pointer only tells whether HOME was set.
    const char* home_before = getenv("HOME");
    const std::string saved_home = home_before ? home_before : "";
    const std::string data = home.path + "/ubitx.files";
    const std::string file = data + "/ZORVSETIME.prefs";
    const std::string plain = home.path + "/plain-file";
    std::ofstream(plain) << "x";
    const std::string garbage(100, '\x01');
    const std::string big(1 << 20, 'a');

    // What is put at the settings path before the call. With Nothing, even the data folder is left
    // out, to show that the reader does not make it.
    enum Kind { Nothing, File, Fifo };
    struct Case {
        const char* what;
        const char* home; // nullptr: unset; "=": the test's folder
        Kind kind;
        std::string content;
        SavedPort::State state;
        // port is filled only for Read; where names the unusable home or the damaged file and is
        // empty otherwise.
        std::string port, where;
    };
    const Case cases[] = {
        {"HOME unset", nullptr, Nothing, "", SavedPort::NoHome, "", ""},
        {"HOME empty", "", Nothing, "", SavedPort::NoHome, "", ""},
        {"HOME missing", "/nonexistent/home", Nothing, "", SavedPort::HomeUnusable, "", "/nonexistent/home"},
        {"HOME a file", plain.c_str(), Nothing, "", SavedPort::HomeUnusable, "", plain},
        {"nothing saved yet", "=", Nothing, "", SavedPort::Read, "NONE", ""},
        {"a port saved", "=", File, std::string(HEADER) + "serial_port:ttyUSB3\n", SavedPort::Read, "/dev/ttyUSB3", ""},
        {"a group line the toolkit's reader crashes on", "=", File, std::string(HEADER) + "[serial]\nport:x\n",
         SavedPort::Damaged, "", file},
        {"control bytes", "=", File, garbage, SavedPort::Damaged, "", file},
        {"a megabyte", "=", File, big, SavedPort::Damaged, "", file},
        {"a FIFO", "=", Fifo, "", SavedPort::Damaged, "", file},
    };
    for (const Case& c : cases) {
        std::system(("rm -rf '" + data + "'").c_str());
        // A modification time far in the past: a rewrite with the very same bytes would still move
        // it to the present.
        timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
        // The mkdir sits behind the ||, so it runs only for the cases that need the folder; the
        // two assertions below work the same way.
        ASSERT_TRUE(c.kind == Nothing || mkdir(data.c_str(), 0700) == 0);
        if (c.kind == File)
            std::ofstream(file, std::ios::binary) << c.content;
        ASSERT_TRUE(c.kind != File || utimensat(AT_FDCWD, file.c_str(), old_times, 0) == 0);
        // An ordinary blocking open of a FIFO waits for a writer, and none comes here, so a reader
        // that did that would hang the test.
        ASSERT_TRUE(c.kind != Fifo || mkfifo(file.c_str(), 0600) == 0);
        if (!c.home)
            unsetenv("HOME");
        else
            setenv("HOME", std::string(c.home) == "=" ? home.path.c_str() : c.home, 1);

        SavedPort got = saved_serial_port();
        EXPECT_EQ(got.state, c.state) << c.what;
        EXPECT_EQ(got.port, c.port) << c.what;
        EXPECT_EQ(got.where, c.where) << c.what;

        struct stat st;
        if (c.kind == Nothing) {
            EXPECT_NE(stat(data.c_str(), &st), 0) << c.what << ": no data folder made";
            continue;
        }
        DIR* d = opendir(data.c_str());
        ASSERT_TRUE(d);
        std::vector<std::string> names;
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
        // A renamed file or a visible backup beside it would change this list.
        EXPECT_EQ(names, std::vector<std::string>{"ZORVSETIME.prefs"}) << c.what << ": nothing renamed or added";
        // The FIFO is not read back: opening it here would wait for a writer as well.
        if (c.kind == File) {
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << c.what << ": not rewritten";
            std::ifstream in(file, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content) << c.what;
        }
    }
    if (home_before)
        setenv("HOME", saved_home.c_str(), 1);
}

} // namespace
