// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/ubitx_status.h"

#include "radio/messages.h"

#include "toolkit/fltk_versions.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/platform.h"
#include "zorv_version.h"

status progstatus;

const char DATA_FOLDER_NAME[] = "ubitx.files";
std::string HomeDir = "./";

const char ZORVSETIME_VERSION[] = ZORV_VERSION;

namespace fs = std::filesystem;

namespace {

// Written into the file's header by the toolkit; the same for load and save.
const char PREFS_VENDOR[] = "zorvsetime";
const char PREFS_APPLICATION[] = "ZORVSETIME";
// The toolkit reads a file in pieces of 1023 bytes: the rest of a longer line is taken
// as a line of its own, and could start with "[".
const std::size_t MAX_LINE = 1000;
// A group name of 126 characters or more aborts the toolkit's reader.
const std::size_t MAX_GROUP_PATH = 64;
// Names tried for setting a bad file aside: .bad, .bad.1, ... .bad.99.
const int SET_ASIDE_NAMES = 100;

// Tab, printable ASCII and the upper half (a hand-edited UTF-8 name); no other control bytes.
bool text_byte(unsigned char c)
{
    return c == '\t' || (c >= 0x20 && c != 0x7f);
}

bool all_text(const std::string& s, std::size_t from)
{
    for (std::size_t i = from; i < s.size(); ++i)
        if (!text_byte(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

bool octal(char c, char last)
{
    return c >= '0' && c <= last;
}

// The toolkit decodes escapes when the value is read, and an incomplete one at the end
// makes it read past the value. Only the escapes it writes itself are taken: \\, \n, \r
// and three octal digits up to \377.
bool escapes_complete(const std::string& value)
{
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\')
            continue;
        const std::size_t rest = value.size() - i - 1;
        const char next = rest ? value[i + 1] : '\0';
        if (next == '\\' || next == 'n' || next == 'r')
            i += 1;
        else if (rest >= 3 && octal(next, '3') && octal(value[i + 2], '7') && octal(value[i + 3], '7'))
            i += 3;
        else
            return false;
    }
    return true;
}

bool group_segment_byte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// "[.]", or "[./a/b]" with short plain names. The reader loses track of its current group
// on any other group line, and the next entry then crashes it.
bool safe_group_line(const std::string& line)
{
    if (line == "[.]")
        return true;
    if (line.compare(0, 3, "[./") != 0 || line.back() != ']')
        return false;
    const std::string path = line.substr(3, line.size() - 4);
    if (path.empty() || path.size() > MAX_GROUP_PATH)
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        for (char c : segment)
            if (!group_segment_byte(c))
                return false;
        start = end + 1;
    }
    return true;
}

enum class Found { nothing, safe, unsafe };

// Looks at the file without opening anything that could block (a FIFO, a device): only a
// regular file, or a link to one, of a sane size is read, and then checked line by line.
Found examine(const std::string& file)
{
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found)
        return Found::nothing;
    const fs::file_status st = fs::status(file, ec);
    if (ec || st.type() != fs::file_type::regular)
        return Found::unsafe; // a dangling link included: the save would write through it
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > PREFS_MAX_SIZE)
        return Found::unsafe;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Found::unsafe;
    std::string text(PREFS_MAX_SIZE + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    if (in.bad())
        return Found::unsafe;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return prefs_text_is_safe(text) ? Found::safe : Found::unsafe;
}

// Moves a bad file out of the toolkit's way under a free name next to it: the next save
// writes a good file, and a person can still read the old one. An earlier set-aside file
// is never overwritten.
bool set_aside(const std::string& file, std::string* kept_as)
{
    for (int n = 0; n < SET_ASIDE_NAMES; ++n) {
        const std::string name = file + ".bad" + (n ? "." + std::to_string(n) : "");
        std::error_code ec;
        if (fs::symlink_status(name, ec).type() != fs::file_type::not_found)
            continue;
        fs::rename(file, name, ec);
        if (!ec && kept_as)
            *kept_as = name;
        return !ec;
    }
    return false;
}

// The preferences file in `folder`: the file the toolkit uses for (folder, vendor, application).
std::string prefs_file_in(const std::string& folder)
{
    return folder + PREFS_APPLICATION + ".prefs";
}

// May the toolkit open the preferences? Yes when there is no file, when it is safe to
// parse, or once it has been set aside. A bad file that cannot be moved is never parsed.
bool prefs_file_ready(std::string* kept_as = nullptr)
{
    const std::string file = prefs_file_path();
    switch (examine(file)) {
    case Found::nothing:
    case Found::safe:
        return true;
    case Found::unsafe:
        break;
    }
    return set_aside(file, kept_as);
}

} // namespace

std::string prefs_file_path()
{
    return prefs_file_in(HomeDir);
}

bool prefs_text_is_safe(const std::string& text)
{
    if (text.size() > PREFS_MAX_SIZE)
        return false;
    bool in_entry = false; // a continuation line may follow
    std::string value;     // the current entry's value, continuations joined
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() > MAX_LINE)
            return false;
        if (!line.empty() && line.back() == '\r') // written on Windows
            line.pop_back();

        if (!line.empty() && line[0] == '+') {
            if (!in_entry || !all_text(line, 1))
                return false;
            value.append(line, 1, std::string::npos);
            continue;
        }
        if (in_entry && !escapes_complete(value))
            return false;
        in_entry = false;

        if (line.empty())
            continue;
        if (line[0] == ';') {
            if (!all_text(line, 1))
                return false;
        } else if (line[0] == '[') {
            if (!safe_group_line(line))
                return false;
        } else {
            const std::size_t colon = line.find(':');
            if (colon == 0 || colon == std::string::npos || !all_text(line, 0))
                return false;
            value = line.substr(colon + 1);
            in_entry = true;
        }
    }
    return !in_entry || escapes_complete(value);
}

status::status() : serial_port("NONE"), mainwin_color(0) {}

bool status::saveLastState()
{
    if (!prefs_file_ready())
        return false;
    {
        toolkit::PreferencesFile prefs(HomeDir.c_str(), PREFS_VENDOR, PREFS_APPLICATION);
        prefs.set("version", ZORVSETIME_VERSION);
        prefs.set("serial_port", serial_port.c_str());
    }
    // The toolkit writes the file as the object goes and says nothing when it cannot, so
    // the file is read back to tell.
    toolkit::PreferencesFile prefs(HomeDir.c_str(), PREFS_VENDOR, PREFS_APPLICATION);
    char* stored = nullptr;
    prefs.get("serial_port", stored, "");
    const bool saved = stored && serial_port == stored;
    free(stored);
    return saved;
}

// The port the file in `folder` names; to be called only once the file is known to be safe.
static std::string saved_port(const std::string& folder)
{
    char port[PORT_NAME_MAX + 2] = "NONE";
    toolkit::PreferencesFile prefs(folder.c_str(), PREFS_VENDOR, PREFS_APPLICATION);
    prefs.get("serial_port", port, "NONE", PORT_NAME_MAX + 1); // the size, its terminator included
    // Stored as they are listed, or by a bare name (edited by hand): named as the port window
    // and the command line name them.
    return comport::port_name(port);
}

void status::loadLastState()
{
    set_aside_as.clear();
    serial_port = prefs_file_ready(&set_aside_as) ? saved_port(HomeDir) : "NONE";
}

bool check_homedir()
{
    HomeDir = platform::data_folder(DATA_FOLDER_NAME);
    return !HomeDir.empty();
}

std::string data_folder_failure_text()
{
    platform::HomeProblem problem;
    std::string home;
    std::string path = platform::find_data_folder(DATA_FOLDER_NAME, &problem, &home);
    if (problem == platform::HomeProblem::Usable && path.size() > 1) {
        path.pop_back(); // the separator
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        if (!ec && fs::exists(st) && !fs::is_directory(st))
            return data_folder_not_a_folder_text(path);
    }
    return no_data_folder_text(DATA_FOLDER_NAME);
}

SavedPort saved_serial_port()
{
    platform::HomeProblem problem;
    std::string home;
    const std::string folder = platform::find_data_folder(DATA_FOLDER_NAME, &problem, &home);
    switch (problem) {
    case platform::HomeProblem::NotSet:
        return SavedPort{SavedPort::NoHome, "", ""};
    case platform::HomeProblem::Unreadable:
        return SavedPort{SavedPort::HomeUnusable, "", home};
    case platform::HomeProblem::Usable:
        break;
    }
    // As the window's load reads it, but a file that the load would set aside is only reported.
    const std::string file = prefs_file_in(folder);
    switch (examine(file)) {
    case Found::nothing:
        return SavedPort{SavedPort::Read, "NONE", ""};
    case Found::safe:
        return SavedPort{SavedPort::Read, saved_port(folder), ""};
    case Found::unsafe:
        break;
    }
    return SavedPort{SavedPort::Damaged, "", file};
}
