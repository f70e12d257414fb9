// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// --auto-set on Linux: one udev rule file holds a line per chosen adapter. Each line keeps
// modem managers away from it and asks systemd for zorvsetime-set-time@<tty>.service (and a
// timer for --every) when it appears. Everything in a line comes from the device, so only
// values of a strict character set go in: no device can add a key of its own.

#include "cli/auto_set.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "radio/messages.h"
#include "text/catalogue.h"
#include "serial/comport.h"
#include "timer_template.h"

namespace {

const char RULE_FILE[] = "70-zorvsetime.rules";
const char SERVICE[] = "zorvsetime-set-time@%k.service";
const char ADAPTER_COMMENT[] = "# adapter: ";

std::string timer_template(int minutes)
{
    return "zorvsetime-every-" + std::to_string(minutes) + "min@.timer";
}

// What may stand between the quotes of a rule: letters, digits and . _ : + -. No quote,
// comma, backslash, glob character ( * ? [ | ) or udev substitution ( $ % ).
bool rule_safe(const std::string& value)
{
    if (value.empty() || value.size() > 128)
        return false;
    for (unsigned char c : value)
        if (!isalnum(c) && !strchr("._:+-", c))
            return false;
    return true;
}

bool hex4(const std::string& value)
{
    return value.size() == 4 && value.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// One chosen adapter, as its rule line matches it.
struct Entry {
    std::string vendor, model;
    bool by_serial = true;     // by its serial number; else by its USB path
    std::string value;         // the serial number or the USB path
    std::string interface_num; // by serial: which interface of the device ("00"); may be ""
    int every = 0;

    bool same_adapter(const Entry& o) const
    {
        return vendor == o.vendor && model == o.model && by_serial == o.by_serial && value == o.value &&
               interface_num == o.interface_num;
    }
    std::string line() const
    {
        std::string l = "ACTION!=\"remove\", SUBSYSTEM==\"tty\", ENV{ID_VENDOR_ID}==\"" + vendor +
                        "\", ENV{ID_MODEL_ID}==\"" + model + "\", ";
        l += by_serial ? "ENV{ID_SERIAL_SHORT}==\"" + value + "\", " : "ENV{ID_PATH}==\"" + value + "\", ";
        if (!interface_num.empty())
            l += "ENV{ID_USB_INTERFACE_NUM}==\"" + interface_num + "\", ";
        l += "ENV{ID_MM_DEVICE_IGNORE}=\"1\", TAG+=\"systemd\", ENV{SYSTEMD_WANTS}+=\"" + std::string(SERVICE) + "\"";
        if (every)
            l += ", ENV{SYSTEMD_WANTS}+=\"" + timer_unit("%k") + "\"";
        return l;
    }
    std::string timer_unit(const std::string& tty) const
    {
        std::string t = timer_template(every);
        return t.insert(t.find('@') + 1, tty);
    }
    // How it is matched, for a person.
    std::string how() const
    {
        return by_serial ? say(Text::MatchedBySerial, {{"serial", value}}) : say(Text::MatchedByUsbPath, {{"path", value}});
    }
    // The line's values, when `text` is a line that line() wrote.
    static bool parse(const std::string& text, Entry& e)
    {
        std::vector<std::pair<std::string, std::string>> items; // "KEY==" and its value
        size_t at = 0;
        while (at < text.size()) {
            size_t quote = text.find('"', at), end = quote == std::string::npos ? quote : text.find('"', quote + 1);
            if (end == std::string::npos)
                return false;
            items.emplace_back(text.substr(at, quote - at), text.substr(quote + 1, end - quote - 1));
            at = end + 1;
            if (at < text.size() && text.compare(at, 2, ", ") != 0)
                return false;
            at += at < text.size() ? 2 : 0;
        }
        e = Entry{};
        for (const auto& item : items) {
            const std::string& v = item.second;
            if (item.first == "ENV{ID_VENDOR_ID}==")
                e.vendor = v;
            else if (item.first == "ENV{ID_MODEL_ID}==")
                e.model = v;
            else if (item.first == "ENV{ID_SERIAL_SHORT}==")
                e.value = v;
            else if (item.first == "ENV{ID_PATH}==")
                e.value = v, e.by_serial = false;
            else if (item.first == "ENV{ID_USB_INTERFACE_NUM}==")
                e.interface_num = v;
            else if (item.first == "ENV{SYSTEMD_WANTS}+=" && v.compare(0, 17, "zorvsetime-every-") == 0)
                e.every = atoi(v.c_str() + 17);
        }
        // Only a line exactly as line() writes it, with safe values, is one of ours.
        return hex4(e.vendor) && hex4(e.model) && rule_safe(e.value) &&
               (e.interface_num.empty() || rule_safe(e.interface_num)) && e.every >= 0 &&
               e.every <= AUTO_SET_EVERY_MAX && e.line() == text;
    }
};

// The rule file as lines: ours (an Entry), and everything else kept as it is.
struct RuleLine {
    std::string text;
    bool ours = false;
    Entry entry = {};
    bool unreadable = false; // a rule, but not one of ours: edited by hand, or damaged
};

struct RuleFile {
    std::string path;
    bool exists = false;
    std::vector<RuleLine> lines;

    std::vector<const RuleLine*> entries() const
    {
        std::vector<const RuleLine*> found;
        for (const RuleLine& l : lines)
            if (l.ours)
                found.push_back(&l);
        return found;
    }
};

const char HEADER[] =
    "# Written by zorvsetime --auto-set: a line for each USB serial adapter of a uBITX radio. When\n"
    "# one appears, modem managers leave it alone and systemd sets the radio's clock from this\n"
    "# computer's (zorvsetime-set-time@.service). `sudo zorvsetime --auto-set off` removes them.\n";

// Reads the rule file; "" when it could be read (or is not there yet), else why not.
std::string read_rules(const std::string& folder, RuleFile& file)
{
    file.path = folder + "/" + RULE_FILE;
    struct stat st;
    if (lstat(file.path.c_str(), &st) != 0)
        return errno == ENOENT ? "" : say(Text::FileCannotBeRead, {{"file", file.path}, {"reason", strerror(errno)}});
    if (!S_ISREG(st.st_mode))
        return say(Text::FileNotPlain, {{"file", file.path}});
    if (st.st_size > 1024 * 1024)
        return say(Text::FileOverAMegabyte, {{"file", file.path}});
    std::ifstream in(file.path, std::ios::binary);
    if (!in)
        return say(Text::FileCannotBeRead, {{"file", file.path}, {"reason", strerror(errno)}});
    file.exists = true;
    // udev ends a line at a carriage return and at NUL as well as at a line feed: split where
    // it does, so that a line it reads as a rule is never taken for part of a comment.
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (size_t at = 0; at < whole.size();) {
        size_t end = whole.find_first_of(std::string("\n\r\0", 3), at);
        if (end == std::string::npos)
            end = whole.size();
        const std::string text = whole.substr(at, end - at);
        // A "\r\n" ends one line.
        at = end + (end + 1 < whole.size() && whole[end] == '\r' && whole[end + 1] == '\n' ? 2 : 1);
        RuleLine l{text};
        size_t first = text.find_first_not_of(" \t");
        if (first != std::string::npos && text[first] != '#')
            l.ours = Entry::parse(text, l.entry), l.unreadable = !l.ours;
        file.lines.push_back(l);
    }
    return "";
}

// Says which lines of the file are not ours, and that they stay.
void mention_unreadable(const RuleFile& file, std::ostream& err)
{
    for (size_t i = 0; i < file.lines.size(); ++i)
        if (file.lines[i].unreadable)
            report_failure(err, say(Text::RuleLineNotOurs, {{"line", std::to_string(i + 1)}, {"file", file.path}}));
}

// Writes `text` to `path` in one step (a new file renamed over the old): "" or why not.
std::string write_whole(const std::string& path, const std::string& text)
{
    std::string tmp = path.substr(0, path.rfind('/') + 1) + ".zorvsetime.XXXXXX";
    int fd = mkstemp(&tmp[0]);
    if (fd < 0)
        return say(Text::FileCannotBeWritten, {{"file", path}, {"reason", strerror(errno)}});
    // The first failure's own error number, read as it happens.
    int error = fchmod(fd, 0644) == 0 ? 0 : errno;
    for (size_t done = 0; !error && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n == 0)
            error = EIO; // nothing written, and no error number to say why
        else if (errno != EINTR)
            error = errno;
    }
    if (!error && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && rename(tmp.c_str(), path.c_str()) != 0)
        error = errno;
    if (!error)
        return "";
    unlink(tmp.c_str());
    return say(Text::FileCannotBeWritten, {{"file", path}, {"reason", strerror(error)}});
}

// Writes the file from its lines, or removes it when nothing is left in it: "" or why not.
std::string write_rules(const RuleFile& file)
{
    std::string text;
    bool rules = false;
    for (const RuleLine& l : file.lines) {
        text += l.text + "\n";
        rules = rules || l.ours || l.unreadable;
    }
    if (rules)
        return write_whole(file.path, text);
    if (file.exists && unlink(file.path.c_str()) != 0 && errno != ENOENT)
        return say(Text::FileCannotBeRemoved, {{"file", file.path}, {"reason", strerror(errno)}});
    return "";
}

void remove_entry(RuleFile& file, const Entry& e)
{
    for (size_t i = 0; i < file.lines.size(); ++i) {
        if (!file.lines[i].ours || !file.lines[i].entry.same_adapter(e))
            continue;
        size_t from = i > 0 && file.lines[i - 1].text.compare(0, strlen(ADAPTER_COMMENT), ADAPTER_COMMENT) == 0 ? i - 1 : i;
        file.lines.erase(file.lines.begin() + from, file.lines.begin() + i + 1);
        i = from - 1;
    }
    // A file left with only its header holds nothing.
}

std::string every_text(int minutes)
{
    return minutes == 1 ? say(Text::EveryMinute) : say(Text::EveryMinutes, {{"n", std::to_string(minutes)}});
}

// The timer file for an interval, from its data file.
std::string timer_text(int minutes)
{
    std::string text = TIMER_TEMPLATE;
    for (const auto& fill : {std::pair<std::string, std::string>{"@MINUTES@", std::to_string(minutes)},
                             {"@EVERY@", every_text(minutes)},
                             {"@RULE_FILE@", RULE_FILE}})
        for (size_t at = text.find(fill.first); at != std::string::npos; at = text.find(fill.first, at))
            text.replace(at, fill.first.size(), fill.second);
    return text;
}

std::string read_small(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Brings the timer files in line with the rules: each interval a rule names has its file,
// no other is left. True when a file was written or removed; `why` says what failed.
bool sync_timers(const std::string& folder, const RuleFile& file, std::string& why)
{
    bool changed = false;
    std::vector<int> wanted;
    for (const RuleLine* l : file.entries())
        if (l->entry.every)
            wanted.push_back(l->entry.every);
    for (int m : wanted) {
        const std::string path = folder + "/" + timer_template(m);
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && read_small(path) == timer_text(m))
            continue;
        std::string failed = write_whole(path, timer_text(m));
        if (!failed.empty())
            why = failed;
        changed = true;
    }
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            int m = 0;
            if (sscanf(name.c_str(), "zorvsetime-every-%dmin@.timer", &m) != 1 || name != timer_template(m))
                continue;
            bool used = false;
            for (int w : wanted)
                used = used || w == m;
            if (!used && unlink((folder + "/" + name).c_str()) == 0)
                changed = true;
        }
        closedir(d);
    }
    return changed;
}

// The adapter behind a port, as udev (or else the device tree) knows it.
struct Adapter {
    std::string tty, description;
    std::string vendor, model, serial, interface_num, usb_path;
};

// The adapter's ids as udev recorded them.
void take_udev_record(const platform::UdevRecord& udev, Adapter& a)
{
    a.vendor = udev.property("ID_VENDOR_ID");
    a.model = udev.property("ID_MODEL_ID");
    a.serial = udev.property("ID_SERIAL_SHORT");
    a.interface_num = udev.property("ID_USB_INTERFACE_NUM");
    a.usb_path = udev.property("ID_PATH");
}


// Fills `a` for the tty `tty`: "" when it is a USB serial adapter, else why it cannot be chosen.
std::string read_adapter(const std::string& tty, const std::string& port, const AutoSetPlaces& places, Adapter& a)
{
    a.tty = tty;
    a.description = port_description(platform::serial_port_device("/dev/" + tty, places.sysroot));
    const platform::UsbDevice usb = platform::usb_device(tty, places.sysroot);
    // A port that plug-in setting cannot follow, as --list-ports would show it: what it is,
    // and what to do instead.
    if (!usb.found)
        return a.description.empty()
                   ? say(Text::NotAnAdapterUnknown, {{"port", printable(port)}})
                   : say(Text::NotAnAdapterDescribed, {{"port", printable(port)}, {"description", a.description}});
    const platform::UdevRecord udev = platform::udev_record(tty, places.sysroot, places.udev_data);
    if (!udev.properties.empty()) {
        take_udev_record(udev, a);
    } else {
        // No udev record (udev not running yet): what the device tree says.
        a.vendor = usb.vendor;
        a.model = usb.product;
        a.serial = usb.serial;
    }
    if (!hex4(a.vendor) || !hex4(a.model))
        return say(Text::NoUsbIds, {{"port", printable(port)}});
    return "";
}

// The rule entry for an adapter: by serial number when it has a safe one, else by USB path;
// "" in `why`, or why it cannot be matched safely.
Entry entry_for(const Adapter& a, int every, std::string& note, std::string& why)
{
    Entry e;
    e.vendor = a.vendor;
    e.model = a.model;
    e.every = every;
    if (rule_safe(a.serial)) {
        e.value = a.serial;
        e.interface_num = rule_safe(a.interface_num) ? a.interface_num : "";
        return e;
    }
    if (!a.serial.empty())
        note = say(Text::SerialUnsafeMatchedByPath);
    e.by_serial = false;
    e.value = a.usb_path;
    if (!rule_safe(a.usb_path))
        why = say(a.serial.empty() ? (a.usb_path.empty() ? Text::CannotMatchNoSerialNoPath : Text::CannotMatchNoSerialBadPath)
                  : a.usb_path.empty() ? Text::CannotMatchBadSerialNoPath
                                       : Text::CannotMatchBadSerialBadPath,
                  {{"adapter", a.description}});
    return e;
}

// The tty (ttyUSB0) behind a port path, following its links.
std::string tty_of(const std::string& port)
{
    char real[PATH_MAX];
    if (!realpath(port.c_str(), real))
        return "";
    std::string r = real;
    return r.substr(r.rfind('/') + 1);
}

// Says why a port is missing: a USB serial adapter without a port, or nothing plugged in.
std::string missing_text(const std::string& port, const AutoSetPlaces& places)
{
    const std::vector<platform::AdapterWithoutPort> portless = platform::serial_adapters_without_port(places.sysroot);
    if (!portless.empty())
        return adapter_without_port_text(portless.front());
    return say(Text::AutoSetPortMissing, {{"port", printable(port)}});
}

// A port as the user named it: a name without a folder is in the device folder, as for --set-time.
std::string full_port(const std::string& port, const AutoSetPlaces& places)
{
    return port.empty() || port.find('/') != std::string::npos ? port : places.dev + "/" + port;
}

// Why `port` (a full path) has no adapter behind it: "" when it has one, filled into `a`.
std::string adapter_behind(const std::string& port, const AutoSetPlaces& places, Adapter& a)
{
    struct stat st;
    if (stat(port.c_str(), &st) != 0)
        return missing_text(port, places);
    std::string tty = tty_of(port);
    struct stat in_tree;
    if (tty.empty() || stat((places.sysroot + "/class/tty/" + tty).c_str(), &in_tree) != 0) {
        // Not a device at all, or a serial port that the device tree does not show (one made
        // in a container, a pseudo-terminal): --list-ports lists the second kind.
        if (comport::check_port(port) == comport::OpenError::NotAPort)
            return say(Text::AutoSetNotASerialPort, {{"port", printable(port)}});
        return say(Text::NotAnAdapterNotInTree,
                   {{"port", printable(port)}, {"path", printable(places.sysroot + "/class/tty/" + tty)}});
    }
    return read_adapter(tty, port, places, a);
}

// The adapter behind `port`, or false after saying on `err` why there is none.
bool identify(const std::string& port, const AutoSetPlaces& places, Adapter& a, std::ostream& err)
{
    const std::string why = adapter_behind(port, places, a);
    if (!why.empty())
        report_failure(err, why);
    return why.empty();
}

// Whether a chosen adapter's entry is for the adapter `a`.
bool matches(const Entry& e, const Adapter& a)
{
    return e.vendor == a.vendor && e.model == a.model &&
           (e.by_serial ? e.value == a.serial && (e.interface_num.empty() || e.interface_num == a.interface_num)
                        : e.value == a.usb_path);
}

// The ttys present now that a chosen adapter's entry matches.
std::vector<std::string> plugged_in(const Entry& e, const AutoSetPlaces& places)
{
    std::vector<std::string> ttys;
    DIR* d = opendir((places.sysroot + "/class/tty").c_str());
    if (!d)
        return ttys;
    while (const dirent* ent = readdir(d)) {
        const std::string name = ent->d_name;
        if (name.compare(0, 3, "tty") != 0)
            continue;
        Adapter a;
        take_udev_record(platform::udev_record(name, places.sysroot, places.udev_data), a);
        if (matches(e, a))
            ttys.push_back(name);
    }
    closedir(d);
    std::sort(ttys.begin(), ttys.end());
    return ttys;
}

std::string command_text(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& a : argv)
        line += (line.empty() ? "" : " ") + a;
    return line;
}

// A command's output as one clause: its last line that says something, made printable.
std::string said(const std::string& output)
{
    std::string line, last;
    std::istringstream in(output);
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            last = line;
    while (!last.empty() && strchr(" \t\r.", last.back()))
        last.pop_back();
    const size_t first = last.find_first_not_of(" \t");
    return first == std::string::npos ? "" : printable(last.substr(first));
}

// Runs a command; "" when it succeeded, else what failed, in its own words too.
std::string run(const AutoSetSystem& system, const std::vector<std::string>& argv)
{
    std::string output;
    int status = system.run(argv, output);
    if (status == 0)
        return "";
    const std::string words = said(output);
    if (status < 0)
        return say(Text::CommandCouldNotBeRun, {{"command", command_text(argv)}});
    return say(words.empty() ? Text::CommandFailed : Text::CommandFailedSaying,
               {{"command", command_text(argv)}, {"status", std::to_string(status)}, {"said", words}});
}

// Why udev would not act on a rule: what shows it, and the refusal that follows for the user.
// Empty when it listens. In a chroot udevadm answers every request with "Running in chroot,
// ignoring request." and success; without udevd it fails to reach it.
struct Deaf {
    std::string what;
    Text refusal = Text::NO_TEXT; // says `what`, what follows, and that nothing was written
};
Deaf udev_not_listening(const AutoSetSystem& system)
{
    const std::vector<std::string> ping = {"udevadm", "control", "--ping"};
    std::string output;
    const int status = system.run(ping, output);
    if (status < 0)
        return {say(Text::UdevNotInstalled), Text::UdevNotInstalledNothingWritten};
    if (output.find("ignoring request") != std::string::npos)
        return {say(Text::UdevIgnoring, {{"said", said(output)}}), Text::UdevIgnoringNothingWritten};
    if (status != 0)
        return {said(output).empty() ? say(Text::UdevNotRunningStatus,
                                           {{"command", command_text(ping)}, {"status", std::to_string(status)}})
                                     : say(Text::UdevNotRunning, {{"command", command_text(ping)}, {"said", said(output)}}),
                Text::UdevNotRunningNothingWritten};
    return {};
}

std::string need_root(const AutoSetRequest& r)
{
    const std::string what = r.action == AutoSetRequest::On ? "on" : "off";
    const std::string command =
        "sudo zorvsetime --auto-set " + what + (r.port.empty() ? "" : " --port " + printable(r.port));
    return say(Text::NeedRoot, {{"action", what}, {"command", command}});
}

int status(std::ostream& out, std::ostream& err, const AutoSetPlaces& places)
{
    RuleFile file;
    std::string why = read_rules(places.rules, file);
    if (!why.empty()) {
        report_failure(err, say(Text::ProblemStop, {{"problem", why}}));
        return 1;
    }
    mention_unreadable(file, err);
    if (file.entries().empty()) {
        out << say(Text::NoAdapterChosenHint) << std::endl;
        return 0;
    }
    out << say(Text::AdaptersChosenIn, {{"file", file.path}}) << "\n";
    for (const RuleLine* l : file.entries()) {
        const Entry& e = l->entry;
        out << say(Text::StatusAdapter, {{"vendor", e.vendor}, {"model", e.model}, {"how", e.how()}}) << "\n  ";
        std::string list;
        for (const std::string& tty : plugged_in(e, places)) {
            const std::string item =
                say(Text::StatusTty, {{"tty", "/dev/" + tty},
                                      {"description", port_description(platform::serial_port_device("/dev/" + tty,
                                                                                                      places.sysroot))}});
            list = list.empty() ? item : say(Text::ListComma, {{"list", list}, {"item", item}});
        }
        const std::string plugged = list.empty() ? say(Text::StatusNotPluggedIn) : say(Text::StatusPluggedInAs, {{"ttys", list}});
        out << (e.every ? say(Text::StatusSetAgain, {{"plugged", plugged}, {"every", every_text(e.every)}}) : plugged);
        out << "\n";
    }
    out.flush();
    return 0;
}

// Puts the rule file and the timer files back as `before` had them, after a change that the
// system would not take.
void put_back(const RuleFile& before, const AutoSetPlaces& places)
{
    std::string ignored;
    write_rules(before);
    sync_timers(places.units, before, ignored);
}

int turn_on(const AutoSetRequest& r, std::ostream& out, std::ostream& err, const AutoSetPlaces& places,
            const AutoSetSystem& system)
{
    std::string port = full_port(r.port.empty() ? system.saved_port(err) : r.port, places);
    if (port.empty())
        return 1;
    Adapter a;
    if (!identify(port, places, a, err))
        return 1;
    std::string note, why;
    Entry e = entry_for(a, r.every_minutes, note, why);
    if (!why.empty()) {
        report_failure(err, why);
        return 1;
    }
    RuleFile file;
    why = read_rules(places.rules, file);
    if (!why.empty()) {
        report_failure(err, say(Text::ProblemNothingWritten, {{"problem", why}}));
        return 1;
    }
    // A rule that udev will never act on would be a promise that is not kept.
    const Deaf deaf = udev_not_listening(system);
    if (!deaf.what.empty()) {
        report_failure(err, say(deaf.refusal, {{"udev", deaf.what}}));
        return 1;
    }
    mention_unreadable(file, err);
    const RuleFile before = file;

    // The same adapter again: its line stays, or takes the new interval in its place.
    int old_every = -1;
    for (const RuleLine* l : file.entries())
        if (l->entry.same_adapter(e))
            old_every = l->entry.every;
    const bool changed = old_every != e.every;
    if (changed) {
        remove_entry(file, e);
        if (file.lines.empty())
            for (std::string line, header = HEADER; !header.empty(); header.erase(0, line.size() + 1))
                file.lines.push_back(RuleLine{line = header.substr(0, header.find('\n'))});
        file.lines.push_back(RuleLine{ADAPTER_COMMENT + a.description + ", matched " + e.how()});
        file.lines.push_back(RuleLine{e.line(), true, e});
        why = write_rules(file);
        if (!why.empty()) {
            report_failure(err, say(Text::ProblemNothingChanged, {{"problem", why}}));
            return 1;
        }
    }

    // An interval that changed stops the old timer of the adapter plugged in now (before its
    // file goes, or systemd counts it failed); systemd learns of a new timer file, udev of
    // the rule. What they refuse is undone, and said before anything that would claim success.
    std::string failed;
    bool daemon_reloaded = false;
    if (old_every > 0 && old_every != e.every)
        failed = run(system, {"systemctl", "stop", Entry{a.vendor, a.model, true, "", "", old_every}.timer_unit(a.tty)});
    if (failed.empty() && sync_timers(places.units, file, failed) && failed.empty()) {
        failed = run(system, {"systemctl", "daemon-reload"});
        daemon_reloaded = failed.empty();
    }
    if (failed.empty())
        failed = run(system, {"udevadm", "control", "--reload"});
    if (!failed.empty()) {
        put_back(before, places);
        std::string ignored;
        if (daemon_reloaded)
            system.run({"systemctl", "daemon-reload"}, ignored);
        report_failure(err, say(Text::ProblemNothingChanged, {{"problem", failed}}));
        return 1;
    }

    out << say(Text::OnAdapter, {{"adapter", a.description}, {"tty", "/dev/" + a.tty}}) << "\n";
    out << say(e.by_serial ? Text::OnMatchedAnySocket : Text::OnMatched, {{"how", e.how()}}) << "\n";
    if (!note.empty())
        out << note << "\n";
    out << say(changed ? Text::RuleWritten : Text::RuleAlreadyIn, {{"file", file.path}}) << "\n";
    if (e.every)
        out << say(Text::SetAgainWhilePlugged,
                   {{"every", every_text(e.every)}, {"timer", places.units + "/" + timer_template(e.every)}})
            << "\n";
    out.flush();

    // The adapter is already there, so nothing would happen before its next plug-in: set the
    // radio now, then replay its event so that it carries the rule's properties (and its
    // timer starts).
    // The tty identified, by the kernel's name in the device folder, which only root makes:
    // never the path given again, whose links another user may have pointed elsewhere since.
    std::ostringstream set_err;
    int set = system.set_now(places.dev + "/" + a.tty, r.force, set_err);
    failed = run(system, {"udevadm", "trigger", "--action=change", "--settle", places.sysroot + "/class/tty/" + a.tty});
    if (set != 0) {
        std::string reason = set_err.str();
        if (reason.compare(0, 12, "zorvsetime: ") == 0)
            reason.erase(0, 12);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '.'))
            reason.pop_back();
        report_failure(err, say(Text::NotSetNow, {{"reason", printable(reason)}, {"file", file.path}}));
        return 1;
    }
    if (!failed.empty()) {
        report_failure(err, say(Text::ProblemRuleStays, {{"problem", failed}, {"file", file.path}}));
        return 1;
    }
    return 0;
}

int turn_off(const AutoSetRequest& r, std::ostream& out, std::ostream& err, const AutoSetPlaces& places,
             const AutoSetSystem& system)
{
    RuleFile file;
    std::string why = read_rules(places.rules, file);
    if (!why.empty()) {
        report_failure(err, say(Text::ProblemNothingRemoved, {{"problem", why}}));
        return 1;
    }
    mention_unreadable(file, err);
    std::vector<Entry> gone;
    if (r.port.empty()) {
        for (const RuleLine* l : file.entries())
            gone.push_back(l->entry);
    } else {
        Adapter a;
        if (!identify(full_port(r.port, places), places, a, err))
            return 1;
        for (const RuleLine* l : file.entries())
            if (matches(l->entry, a))
                gone.push_back(l->entry);
        if (gone.empty()) {
            out << say(Text::NoRuleFor, {{"file", file.path}, {"adapter", a.description}}) << std::endl;
            return 0;
        }
    }
    if (gone.empty()) {
        out << (file.exists ? say(Text::NoAdapterChosenIn, {{"file", file.path}}) : say(Text::NoAdapterChosen)) << std::endl;
        return 0;
    }
    // What is plugged in now of the adapters let go (found before their rules are gone).
    std::vector<std::pair<Entry, std::string>> present;
    for (const Entry& e : gone)
        for (const std::string& tty : plugged_in(e, places))
            present.emplace_back(e, tty);
    for (const Entry& e : gone)
        remove_entry(file, e);
    bool header_only = file.entries().empty();
    for (const RuleLine& l : file.lines)
        header_only = header_only && !l.unreadable;
    if (header_only)
        file.lines.clear();
    // Where udev does not listen, nothing runs that the rule could have started: the files
    // go, and there is nobody to tell.
    const Deaf deaf = udev_not_listening(system);
    std::string failed;
    // Timers stop before their files go (or systemd counts them failed).
    for (const auto& p : present)
        if (deaf.what.empty() && failed.empty() && p.first.every)
            failed = run(system, {"systemctl", "stop", p.first.timer_unit(p.second)});
    if (!failed.empty()) {
        report_failure(err, say(Text::ProblemNothingRemoved, {{"problem", failed}}));
        return 1;
    }
    why = write_rules(file);
    if (!why.empty()) {
        report_failure(err, say(Text::ProblemNothingRemoved, {{"problem", why}}));
        return 1;
    }
    for (const Entry& e : gone)
        out << say(Text::RemovedRule, {{"vendor", e.vendor}, {"model", e.model}, {"how", e.how()}}) << "\n";
    out << say(file.lines.empty() ? Text::RemovedFile : Text::RulesLeftIn, {{"file", file.path}}) << "\n";
    const bool timers_changed = sync_timers(places.units, file, failed);
    if (!deaf.what.empty()) {
        out << say(Text::NothingElseNeeded, {{"udev", deaf.what}}) << "\n";
        out.flush();
        if (!failed.empty()) {
            report_failure(err, say(Text::ProblemStop, {{"problem", failed}}));
            return 1;
        }
        return 0;
    }
    out.flush();
    if (failed.empty() && timers_changed)
        failed = run(system, {"systemctl", "daemon-reload"});
    if (failed.empty())
        failed = run(system, {"udevadm", "control", "--reload"});
    // Their events again, now without the rule's properties.
    for (const auto& p : present)
        if (failed.empty())
            failed = run(system, {"udevadm", "trigger", "--action=change", "--settle",
                                  places.sysroot + "/class/tty/" + p.second});
    if (!failed.empty()) {
        report_failure(err, say(Text::ProblemStop, {{"problem", failed}}));
        return 1;
    }
    return 0;
}

// Under sudo the saved port is the invoking user's, not root's.
void use_invoking_users_home()
{
    const char* user = getenv("SUDO_USER");
    if (geteuid() != 0 || !user || !*user || strcmp(user, "root") == 0)
        return;
    if (const passwd* pw = getpwnam(user))
        setenv("HOME", pw->pw_dir, 1);
}

int run_command(const std::vector<std::string>& argv, std::string& output)
{
    output.clear();
    // Only the system's own copies, whatever PATH says.
    std::string program;
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
        if (access((dir + argv[0]).c_str(), X_OK) == 0) {
            program = dir + argv[0];
            break;
        }
    }
    if (program.empty())
        return -1;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // What it says comes back through a pipe: udevadm tells a request it ignored only there.
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    pid_t pid;
    int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (started != 0) {
        close(pipe_fds[0]);
        return -1;
    }
    char buf[512];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof(buf))) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        if (output.size() < 64 * 1024)
            output.append(buf, size_t(n));
    }
    close(pipe_fds[0]);
    int st;
    while (waitpid(pid, &st, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

} // namespace

bool auto_set_available()
{
    return true;
}

bool auto_set_is_watcher()
{
    return false;
}

AutoSetPlaces auto_set_places()
{
    return AutoSetPlaces{platform::serial_port_folder(), platform::serial_port_sysroot(), platform::udev_data_folder(),
                         "/etc/udev/rules.d", "/etc/systemd/system"};
}

AutoSetSystem auto_set_system(std::function<std::string(std::ostream&)> saved_port,
                              std::function<int(const std::string&, bool, std::ostream&)> set_now)
{
    AutoSetSystem s;
    s.is_root = [] { return geteuid() == 0; };
    s.run = run_command;
    s.saved_port = [saved_port](std::ostream& err) {
        use_invoking_users_home();
        return saved_port(err);
    };
    s.set_now = std::move(set_now);
    return s;
}

bool auto_set_chosen(const std::string& port, const AutoSetPlaces& places)
{
    // As the window names a port: a stable name is followed to its tty, a kernel name is one.
    const std::string behind = platform::port_behind_name(comport::port_path(port));
    const std::string tty = behind.substr(behind.rfind('/') + 1);
    const std::string wants = platform::udev_record(tty, places.sysroot, places.udev_data).property("SYSTEMD_WANTS");
    return wants.find("zorvsetime-set-time@") != std::string::npos;
}

int auto_set(const AutoSetRequest& r, std::ostream& out, std::ostream& err, const AutoSetPlaces& places,
             const AutoSetSystem& system)
{
    if (r.action == AutoSetRequest::Status)
        return status(out, err, places);
    if (r.action == AutoSetRequest::Watch) {
        report_failure(err, say(Text::WatchIsWindows));
        return 1;
    }
    if (!system.is_root()) {
        report_failure(err, need_root(r));
        return 1;
    }
    return r.action == AutoSetRequest::On ? turn_on(r, out, err, places, system)
                                          : turn_off(r, out, err, places, system);
}

AutoSetChoice auto_set_choice(const std::string& port, const AutoSetPlaces& places)
{
    if (port.empty() || port == "NONE")
        return {AutoSetChoice::Unknown, say(Text::NoPortIsChosen)};
    Adapter a;
    std::string why = adapter_behind(full_port(port, places), places, a);
    RuleFile file;
    if (why.empty())
        why = read_rules(places.rules, file);
    if (!why.empty())
        return {AutoSetChoice::Unknown, why};
    for (const RuleLine* l : file.entries())
        if (matches(l->entry, a))
            return {AutoSetChoice::Chosen, "", l->entry.every};
    return {AutoSetChoice::NotChosen, ""};
}

int installer_watcher(bool, std::ostream&, std::ostream& err)
{
    report_failure(err, say(Text::WatcherIsForTheInstaller));
    return 1;
}

time_t auto_set_last_set(bool)
{
    return 0;
}

void auto_set_record_set(time_t, bool) {}
