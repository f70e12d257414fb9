// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/command_line.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "cli/auto_set.h"
#include "platform/platform.h"
#include "radio/messages.h"
#include "radio/session.h"
#include "radio/ubitx_comm.h"
#include "zorv_version.h"

namespace {

struct Options {
    bool help = false;
    bool version = false;
    bool set_time = false;
    bool list_ports = false;
    bool force = false;
    bool has_port = false;
    std::string port;
    std::string auto_set; // on, off or status; "" without --auto-set
    int every = 0;        // --every MINUTES
};

std::string help_text(bool have_settings)
{
    std::string text =
        "Usage: zorvsetime [OPTION]...\n"
        "Sets a uBITX transceiver's clock from this computer's UTC clock.\n";
    if (have_settings)
        text += "Without options it opens its window.\n";
    // Where the system cannot tell whether its clock is synchronised, nothing is refused.
    const bool refuses = platform::clock_health_known();
    text += "\n"
            "  --set-time      set the radio's clock at the start of the next UTC second";
    text += refuses ? ";\n                  refused while the system clock is not synchronised\n" : "\n";
    text += have_settings ? "  --port PATH     the radio's serial port (default: the port the window saved)\n"
                          : "  --port PATH     the radio's serial port (needed with --set-time)\n";
    text += refuses ? "  --force         set the radio's clock even if the system clock is not synchronised\n"
                    : "  --force         accepted, and changes nothing: this system does not say whether\n"
                      "                  its clock is synchronised\n";
    text += "  --list-ports    list the serial ports that can be opened now, and their devices\n";
    if (auto_set_available())
        text += "  --auto-set on   (as root) set the radio whenever its USB adapter is plugged in:\n"
                "                  a udev rule for the adapter behind --port PATH (or the saved port)\n"
                "  --every MINUTES with --auto-set on: set it again that often while it stays plugged in\n"
                "  --auto-set off  (as root) remove the rule for the adapter behind --port PATH, or all\n"
                "  --auto-set status  list the adapters chosen, and whether one is plugged in now\n";
    text += "  --version       print the version and exit\n"
            "  -h, --help      print this help and exit\n"
            "\n"
            "Exit status: 0 when the radio answered and the clock command was written;\n"
            "1 when not, with the reason on standard error; 2 for a usage error.\n";
    return text;
}

// Edits (insert, delete, change, swap two neighbours) from one word to another.
size_t edits(const std::string& a, const std::string& b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        for (size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                d[i][j] = i + j;
                continue;
            }
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The option a mistyped word most likely meant ("--set-tim", "--lst-ports", "-help",
// "set-time"): the one it starts, or the nearest within two edits; "" when none is near.
std::string option_meant(const std::string& typed)
{
    static const char* const options[] = {"--set-time", "--port",    "--force", "--list-ports",
                                          "--auto-set", "--every", "--version", "--help"};
    std::string word = typed.substr(0, typed.find('='));
    word.erase(0, word.find_first_not_of('-'));
    std::string meant;
    size_t best = 3;
    for (const char* option : options) {
        const std::string name = option + 2;
        const size_t d = word.size() >= 3 && name.compare(0, word.size(), word) == 0 ? 1 : edits(word, name);
        if (d < best && d < name.size() / 2 + 1) {
            best = d;
            meant = option;
        }
    }
    return meant;
}

// A word that is no option, and the option it may have meant.
std::string not_an_option(const std::string& what, const std::string& word)
{
    const std::string meant = option_meant(word);
    return what + " '" + printable(word) + "'" + (meant.empty() ? "" : "; did you mean '" + meant + "'?");
}

// Reads the options into `o`: "" when they make sense, else what is wrong with them.
std::string parse(int argc, const char* const* argv, bool have_settings, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--set-time") {
            o.set_time = true;
        } else if (a == "--list-ports") {
            o.list_ports = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--auto-set" || a == "--every") {
            if (i + 1 >= argc)
                return "option '" + a + "' needs " + (a == "--every" ? "MINUTES" : "on, off or status");
            const std::string v = argv[++i];
            if (a == "--auto-set" && v != "on" && v != "off" && v != "status")
                return "option '--auto-set' takes on, off or status, not '" + printable(v) + "'";
            if (a == "--auto-set")
                o.auto_set = v;
            else if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos ||
                     (o.every = std::stoi(v)) < 1 || o.every > AUTO_SET_EVERY_MAX)
                return "option '--every' takes a number of minutes from 1 to " + std::to_string(AUTO_SET_EVERY_MAX);
        } else if (a == "--port" || a.compare(0, 7, "--port=") == 0) {
            if (a == "--port" && i + 1 >= argc)
                return "option '--port' needs a PATH";
            o.port = a == "--port" ? argv[++i] : a.substr(7);
            if (o.port.empty())
                return "option '--port' needs a PATH";
            o.has_port = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return not_an_option("unknown option", a);
        } else {
            return not_an_option("unexpected argument", a);
        }
    }
    if (o.help || o.version)
        return "";
    if (int(o.set_time) + int(o.list_ports) + int(!o.auto_set.empty()) > 1)
        return "give one of --set-time, --list-ports and --auto-set";
    if (o.every && o.auto_set != "on")
        return "--every goes with --auto-set on";
    if (!o.auto_set.empty() && (o.force || (o.has_port && o.auto_set == "status")))
        return std::string(o.force ? "--force" : "--port") + " does not go with --auto-set " + o.auto_set;
    if (!o.auto_set.empty())
        return "";
    if (!o.set_time && (o.has_port || o.force))
        return "--port and --force go with --set-time";
    if (!o.set_time && !o.list_ports)
        return "nothing to do: give --set-time, --list-ports or --auto-set";
    if (o.set_time && !o.has_port && !have_settings)
        return "--set-time needs --port PATH here";
    return "";
}

int fail(std::ostream& err, const std::string& why)
{
    report_failure(err, why);
    return 1;
}

// The port to use, or "" after saying on `err` why there is none.
std::string chosen_port(const Options& o, std::ostream& err, Saved_Port_Reader saved_port)
{
    if (o.has_port)
        return o.port;
    const SavedPort saved = saved_port();
    switch (saved.state) {
    case SavedPort::NoHome:
        fail(err, std::string(platform::HOME_VARIABLE) +
                      " is not set, so no saved port can be read: name the port with --port PATH.");
        return "";
    case SavedPort::HomeUnusable:
        fail(err, "the home folder " + printable(saved.where) +
                      " cannot be read, so no saved port can be read: name the port with --port PATH.");
        return "";
    case SavedPort::Damaged:
        fail(err, "the settings file " + printable(saved.where) +
                      " is damaged: name the port with --port PATH, or start the window once to set the file aside.");
        return "";
    case SavedPort::Read:
        break;
    }
    if (saved.port.empty() || saved.port == "NONE")
        fail(err, "no radio port is saved: name it with --port PATH (zorvsetime --list-ports lists them).");
    return saved.port == "NONE" ? "" : saved.port;
}

// A cause about the port the user named, as the session says it; for a bare name that also
// names a file here, the rule that sent it to the device folder instead.
std::string port_failure_text(const Failure& f, const std::string& given)
{
    std::string text = failure_text(f);
    std::error_code ignored;
    if (f.port != given && given.find('/') == std::string::npos && std::filesystem::exists(given, ignored)) {
        text.pop_back(); // the full stop
        text += " (a name without a folder is looked for in " + printable(f.port.substr(0, f.port.rfind('/'))) +
                ": give ./" + printable(given) + " for the one in this folder).";
    }
    return text;
}

int set_time(const Options& o, std::ostream& out, std::ostream& err, Saved_Port_Reader saved_port)
{
    // What the user must fix, in an order they can act on: the port first, which needs no
    // waiting, then the clock's state, before anything is sent; every cause found is said.
    const std::string port = chosen_port(o, err, saved_port);
    const platform::ClockHealth health = platform::clock_health();
    const bool unsynchronised = health.state == platform::ClockHealth::NotSynchronised;
    if (unsynchronised && !o.force) {
        // Nothing is opened for a refusal: opening may restart the radio's controller.
        const Failure seen = port.empty() ? Failure{} : look_at_port(port);
        if (seen.cause != Cause::Ok)
            report_failure(err, port_failure_text(seen, port));
        return fail(err, unsynchronised_refusal_text());
    }
    if (port.empty())
        return 1;
    const Failure opened = open_session(port);
    if (opened.cause != Cause::Ok)
        return fail(err, port_failure_text(opened, port));
    struct Release {
        ~Release() { close_session(); }
    } release;
    // A clock whose state nobody tells is not news on every run: the help and the window say so.
    if (health.state != platform::ClockHealth::Unknown)
        out << (unsynchronised ? forced_clock_text(health) : clock_health_text(health)) << std::endl;

    // The window's connection sequence, then its "Set Time".
    if (enter_cat_mode() != Answer::Waiting || wait_for_answer() != Answer::Answered)
        return fail(err, failure_text(session_failure()));
    const SetResult set = set_clock_at_next_second(static_cast<time_t>(platform::utc_time().sec));
    if (set.outcome != SetResult::Sent)
        return fail(err, failure_text(set.failure));
    const time_t second = set.second;
    const platform::UtcTime done = set.written;
    platform::sleep_ms(DRAIN_BEFORE_CLOSE_MS);

    char when[32] = "?";
    if (const tm* utc = gmtime(&second))
        strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S", utc);
    char line[160];
    snprintf(line, sizeof(line), "Radio clock set to %s UTC; the command was written %.2f ms after that second began",
             when, double(done.sec - second) * 1000.0 + double(done.nsec) / 1e6);
    out << line << std::endl;
    return 0;
}

} // namespace

int list_ports(std::ostream& out, std::ostream& err, const std::string& dir, const std::string& sysroot)
{
    int listed = 0, explained = 0;
    bool portless = false;
    for (const PortFound& p : probe_serial_ports(dir, sysroot)) {
        using comport::OpenError;
        if (!p.no_port.empty()) {
            report_failure(err, p.no_port);
            portless = true;
        } else if (p.state == OpenError::Ok) {
            out << p.name << (p.description.empty() ? "" : "\t" + p.description) << '\n';
            ++listed;
        } else if (p.state == OpenError::Denied || p.state == OpenError::Busy || p.state == OpenError::Failed) {
            // There, but not for us now: say why rather than leave it out silently.
            report_failure(err, open_error_text(p.state, p.name, p.os_error, p.holders));
            ++explained;
        }
    }
    // The last word agrees with the lines before it; an adapter without a port has said why
    // already, so "plug it in" would be wrong.
    if (listed == 0 && explained)
        report_failure(err, "none of the serial ports found can be opened now: the lines above say why.");
    else if (listed == 0 && !portless)
        report_failure(err, "no serial port can be opened now: plug in the radio's USB cable.");
    out.flush();
    return 0;
}

int command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 Saved_Port_Reader saved_port)
{
    Options o;
    std::string wrong = parse(argc, argv, saved_port != nullptr, o);
    if (!wrong.empty()) {
        report_failure(err, wrong + " (zorvsetime --help lists the options)");
        return 2;
    }
    if (o.help) {
        out << help_text(saved_port != nullptr) << std::flush;
        return 0;
    }
    if (o.version) {
        out << "zorvsetime " << ZORV_VERSION << std::endl;
        return 0;
    }
    if (o.list_ports)
        return list_ports(out, err, platform::serial_port_folder(), platform::serial_port_sysroot());
    if (!o.auto_set.empty()) {
        const AutoSetRequest request{o.auto_set == "on"    ? AutoSetRequest::On
                                     : o.auto_set == "off" ? AutoSetRequest::Off
                                                           : AutoSetRequest::Status,
                                     o.port, o.every};
        auto saved = [&](std::ostream& e) { return saved_port ? chosen_port(o, e, saved_port) : ""; };
        auto set_now = [&](const std::string& port, std::ostream& e) {
            Options s;
            s.set_time = s.has_port = true;
            s.port = port;
            return set_time(s, out, e, saved_port);
        };
        return auto_set(request, out, err, auto_set_places(), auto_set_system(saved, set_now));
    }
    return set_time(o, out, err, saved_port);
}
