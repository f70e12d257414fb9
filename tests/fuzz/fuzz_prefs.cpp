// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// libFuzzer target over the preferences file guard, in both directions:
// - a text the guard accepts is parsed by the toolkit, every entry of every group is read
//   back and the file rewritten, and the program's own load leaves it in place;
// - the file the toolkit writes for any port name the program can hold (at most
//   PORT_NAME_MAX loaded plus "/dev/") is accepted, holds that name as the save says, and
//   loads back as that name.
#include "tests/fuzz/check.h"
#include <FL/Fl_Preferences.H>
#include "toolkit/fltk_versions.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "serial/comport.h"
#include "settings/ubitx_status.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own under $TMPDIR, removed at exit.
const std::string& folder()
{
    static const testsupport::TempDir dir("zorv-fuzz-prefs");
    return dir.path;
}

std::string file()
{
    return folder() + "/ZORVSETIME.prefs";
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads every entry of a group and of the groups below it, as text (which decodes escapes).
void read_all(Fl_Preferences& group)
{
    for (int i = 0; i < group.entries(); ++i) {
        char* value = nullptr;
        group.get(group.entry(i), value, "");
        CHECK(value);
        std::free(value);
    }
    for (int i = 0; i < group.groups(); ++i) {
        Fl_Preferences child(group, i);
        read_all(child);
    }
}

void parse_accepted(const std::string& text)
{
    std::ofstream(file(), std::ios::binary) << text;
    {
        toolkit::PreferencesFile prefs(folder().c_str(), "zorvsetime", "ZORVSETIME");
        char port[PORT_NAME_MAX + 2] = {};
        prefs.get("serial_port", port, "NONE", PORT_NAME_MAX + 1);
        read_all(prefs);
        prefs.set("version", "fuzz"); // written back when prefs goes
    }
    std::ofstream(file(), std::ios::binary) << text;
    status s;
    s.loadLastState();
    CHECK(fs::exists(file()));
    CHECK(!fs::exists(fs::symlink_status(file() + ".bad")));
}

void written_is_accepted(const std::string& name)
{
    fs::remove(file());
    status s;
    s.serial_port = name;
    CHECK(s.saveLastState());
    const std::string text = slurp(file());
    CHECK(prefs_text_is_safe(text));
    status back;
    back.loadLastState();
    // As the port window and the command line name it: a bare name is put in its folder.
    CHECK(back.serial_port == comport::port_name(name.substr(0, PORT_NAME_MAX)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HomeDir = folder() + "/";
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (prefs_text_is_safe(text))
        parse_accepted(text);

    // A port name is a C string in the program.
    std::string name = text.substr(0, PORT_NAME_MAX + 5);
    name = name.substr(0, std::strlen(name.c_str()));
    written_is_accepted(name);
    return 0;
}
