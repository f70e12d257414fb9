// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/command_line.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "cli/auto_set.h"
#include "cli/machine_path.h"
#include "platform/platform.h"
#include "radio/messages.h"
#include "radio/session.h"
#include "radio/ubitx_comm.h"
#include "serial/comport.h"
#include "zorv_version.h"

namespace {

struct Options {
    bool help = false;
    bool version = false;
    bool set_time = false;
    bool list_ports = false;
    bool force = false;
    bool plugged_in = false; // --plugged-in: the plug-in set's own run, which its service makes
    bool has_port = false;
    std::string port;       // as a session names it (comport::port_name)
    std::string given_port; // as the user wrote it
    std::string auto_set; // on, off or status; "" without --auto-set
    int every = 0;        // --every MINUTES
    bool watch = false;   // --watch: the Windows watcher that --auto-set on registers
    std::string usb;      // --usb VID:PID:SERIAL, the watcher's adapter
};

// What the help may say depends on the build and the system.
struct HelpFacts {
    bool have_settings;    // a saved port to fall back on
    bool refuses;          // the system says whether its clock is synchronised
    bool auto_set_ready;   // --auto-set works here
    bool watcher;          // --auto-set on registers a watcher for the user (Windows)
};

// One line of --help: what follows the option's name on the left ("PATH", "on"), and the
// text; a text's own line breaks become indented continuation lines.
struct HelpLine {
    std::string after_name, text;
};

// Each option, its name written only here. The parser, the help, the near-miss guesses and
// the messages below all come from this table; what an option does comes from `take`.
struct Option {
    const char* name;
    const char* also;  // another spelling, or nullptr
    const char* needs; // what must follow it ("a PATH"), or nullptr for a switch
    // Stores the option (and its value) in `o`: "" when it makes sense, else what is wrong.
    std::string (*take)(Options& o, const std::string& value);
    std::vector<HelpLine> (*help)(const HelpFacts& f);
};

constexpr const char* SET_TIME = "--set-time";
constexpr const char* PORT = "--port";
constexpr const char* FORCE = "--force";
constexpr const char* PLUGGED_IN = "--plugged-in";
constexpr const char* LIST_PORTS = "--list-ports";
constexpr const char* AUTO_SET = "--auto-set";
constexpr const char* EVERY = "--every";
constexpr const char* WATCH = "--watch";
constexpr const char* USB = "--usb";
constexpr const char* VERSION = "--version";
constexpr const char* HELP = "--help";

const Option OPTIONS[] = {
    {SET_TIME, nullptr, nullptr,
     [](Options& o, const std::string&) { return o.set_time = true, std::string(); },
     [](const HelpFacts& f) {
         // Where the system cannot tell whether its clock is synchronised, nothing is refused.
         return std::vector<HelpLine>{{"", std::string("set the radio's clock at the start of the next UTC second") +
                                               (f.refuses ? ";\nrefused while the system clock is not synchronised" : "")}};
     }},
    {PORT, nullptr, "a PATH",
     [](Options& o, const std::string& value) {
         if (value.empty())
             return std::string("option '") + PORT + "' needs a PATH";
         o.port = comport::port_name(value);
         o.given_port = value;
         o.has_port = true;
         return std::string();
     },
     [](const HelpFacts& f) {
         return std::vector<HelpLine>{{"PATH", f.have_settings ? "the radio's serial port (default: the port the window saved)"
                                                               : std::string("the radio's serial port (needed with ") +
                                                                     SET_TIME + ")"}};
     }},
    {FORCE, nullptr, nullptr,
     [](Options& o, const std::string&) { return o.force = true, std::string(); },
     [](const HelpFacts& f) {
         return std::vector<HelpLine>{{"", f.refuses ? "set the radio's clock even if the system clock is not synchronised"
                                                     : "accepted, and changes nothing: this system does not say whether\n"
                                                       "its clock is synchronised"}};
     }},
    {PLUGGED_IN, nullptr, nullptr,
     [](Options& o, const std::string&) { return o.plugged_in = true, std::string(); },
     [](const HelpFacts& f) {
         if (!f.auto_set_ready || f.watcher)
             return std::vector<HelpLine>{};
         return std::vector<HelpLine>{{"", std::string("with ") + SET_TIME +
                                               ": the plug-in set's own run (its service gives it): a port\n"
                                               "that zorvsetime's window holds is left to the window, status 0"}};
     }},
    {LIST_PORTS, nullptr, nullptr,
     [](Options& o, const std::string&) { return o.list_ports = true, std::string(); },
     [](const HelpFacts&) {
         return std::vector<HelpLine>{{"", "list the serial ports that can be opened now, and their devices"}};
     }},
    {AUTO_SET, nullptr, "on, off or status",
     [](Options& o, const std::string& value) {
         if (value != "on" && value != "off" && value != "status")
             return std::string("option '") + AUTO_SET + "' takes on, off or status, not '" + printable(value) + "'";
         o.auto_set = value;
         return std::string();
     },
     [](const HelpFacts& f) {
         if (!f.auto_set_ready)
             return std::vector<HelpLine>{};
         const std::string port = std::string(PORT) + " PATH" + (f.have_settings ? " (or the saved port)" : "");
         if (f.watcher)
             return std::vector<HelpLine>{
                 {"on", "set the radio whenever its USB adapter is plugged in, for this user\n"
                        "(no administrator needed): a watcher started at log-on, for the\nadapter behind " + port +
                            ",\nand the radio set now (with " + FORCE + " even if the clock is not synchronised)"},
                 {"off", "remove the watcher's registration and end it"},
                 {"status", "say what is registered, whether the watcher runs and when it last\nset the radio"}};
         return std::vector<HelpLine>{
             {"on", "(as root) set the radio whenever its USB adapter is plugged in:\na udev rule for the adapter behind " +
                        port + ",\nand the radio set now (with " + FORCE + " even if the clock is not synchronised)"},
             {"off", std::string("(as root) remove the rule for the adapter behind ") + PORT + " PATH, or all"},
             {"status", "list the adapters chosen, and whether one is plugged in now"}};
     }},
    {EVERY, nullptr, "MINUTES",
     [](Options& o, const std::string& value) {
         if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos ||
             (o.every = std::stoi(value)) < 1 || o.every > AUTO_SET_EVERY_MAX)
             return std::string("option '") + EVERY + "' takes a number of minutes from 1 to " +
                    std::to_string(AUTO_SET_EVERY_MAX);
         return std::string();
     },
     [](const HelpFacts& f) {
         if (!f.auto_set_ready)
             return std::vector<HelpLine>{};
         return std::vector<HelpLine>{
             {"MINUTES", std::string("with ") + AUTO_SET + " on: set it again that often while it stays plugged in"}};
     }},
    {WATCH, nullptr, nullptr,
     [](Options& o, const std::string&) { return o.watch = true, std::string(); },
     [](const HelpFacts& f) {
         if (!f.watcher)
             return std::vector<HelpLine>{};
         return std::vector<HelpLine>{{"", std::string("the watcher that ") + AUTO_SET + " on registers: with " + PORT +
                                               " COMn, sets the radio\nwhen it appears"}};
     }},
    {USB, nullptr, "VID:PID:SERIAL",
     [](Options& o, const std::string& value) { return o.usb = value, std::string(); },
     [](const HelpFacts& f) {
         if (!f.watcher)
             return std::vector<HelpLine>{};
         return std::vector<HelpLine>{{"VID:PID:SERIAL", std::string("with ") + WATCH + ": the radio's adapter, by its USB identity"}};
     }},
    {VERSION, nullptr, nullptr,
     [](Options& o, const std::string&) { return o.version = true, std::string(); },
     [](const HelpFacts&) { return std::vector<HelpLine>{{"", "print the version and exit"}}; }},
    {HELP, "-h", nullptr,
     [](Options& o, const std::string&) { return o.help = true, std::string(); },
     [](const HelpFacts&) { return std::vector<HelpLine>{{"", "print this help and exit"}}; }},
};

std::string help_text(bool have_settings)
{
    const HelpFacts facts{have_settings, platform::clock_health_known(), auto_set_available(), auto_set_is_watcher()};
    std::string text =
        "Usage: zorvsetime [OPTION]...\n"
        "Sets a uBITX transceiver's clock from this computer's UTC clock.\n";
    if (have_settings)
        text += "Without options it opens its window.\n";
    text += "\n";
    const size_t column = 18; // where the texts begin
    for (const Option& option : OPTIONS)
        for (const HelpLine& line : option.help(facts)) {
            std::string left = "  " + (option.also ? std::string(option.also) + ", " : "") + option.name +
                               (line.after_name.empty() ? "" : " " + line.after_name);
            left += std::string(left.size() < column ? column - left.size() : 2, ' ');
            std::string body = line.text;
            for (size_t at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 1))
                body.insert(at + 1, column, ' ');
            text += left + body + "\n";
        }
    text += "\n"
            "Exit status: 0 when the radio answered and the clock command was written;\n"
            "1 when not, with the reason on standard error; 2 for a usage error; 3 when\n"
            "zorvsetime's window holds the port and sets the radio itself (nothing was sent).\n";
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
    std::string word = typed.substr(0, typed.find('='));
    word.erase(0, word.find_first_not_of('-'));
    std::string meant;
    size_t best = 3;
    for (const Option& option : OPTIONS) {
        const std::string name = option.name + 2;
        const size_t d = word.size() >= 3 && name.compare(0, word.size(), word) == 0 ? 1 : edits(word, name);
        if (d < best && d < name.size() / 2 + 1) {
            best = d;
            meant = option.name;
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
        const size_t equals = a.find('=');
        const std::string name = a.compare(0, 2, "--") == 0 ? a.substr(0, equals) : a;
        const Option* option = nullptr;
        for (const Option& candidate : OPTIONS)
            if (name == candidate.name || (candidate.also && name == candidate.also))
                option = &candidate;
        // A switch takes no "=VALUE"; an option with a value takes it after '=' or as the next word.
        if (option && (option->needs || equals == std::string::npos)) {
            std::string value;
            if (option->needs && equals != std::string::npos)
                value = a.substr(equals + 1);
            else if (option->needs && i + 1 >= argc)
                return "option '" + name + "' needs " + option->needs;
            else if (option->needs)
                value = argv[++i];
            const std::string wrong = option->take(o, value);
            if (!wrong.empty())
                return wrong;
        } else if (a.size() > 1 && a[0] == '-') {
            return not_an_option("unknown option", a);
        } else {
            return not_an_option("unexpected argument", a);
        }
    }
    if (o.help || o.version)
        return "";
    if (int(o.set_time) + int(o.list_ports) + int(!o.auto_set.empty()) + int(o.watch) > 1)
        return std::string("give one of ") + SET_TIME + ", " + LIST_PORTS + " and " + AUTO_SET;
    if (o.plugged_in && !o.set_time)
        return std::string(PLUGGED_IN) + " goes with " + SET_TIME;
    if (!o.usb.empty() && !o.watch)
        return std::string(USB) + " goes with " + WATCH;
    if (o.watch)
        return o.has_port && !o.force ? "" : std::string(WATCH) + " needs " + PORT + " COMn, and no " + FORCE;
    if (o.every && o.auto_set != "on")
        return std::string(EVERY) + " goes with " + AUTO_SET + " on";
    // --force goes with on as with --set-time: for the radio's setting now.
    if (!o.auto_set.empty() && ((o.force && o.auto_set != "on") || (o.has_port && o.auto_set == "status")))
        return std::string(o.force && o.auto_set != "on" ? FORCE : PORT) + " does not go with " + AUTO_SET + " " +
               o.auto_set;
    if (o.auto_set == "on" && !o.has_port && !have_settings)
        return std::string(AUTO_SET) + " on needs " + PORT + " PATH here";
    if (!o.auto_set.empty())
        return "";
    if (!o.set_time && (o.has_port || o.force))
        return std::string(PORT) + " and " + FORCE + " go with " + SET_TIME;
    if (!o.set_time && !o.list_ports)
        return std::string("nothing to do: give ") + SET_TIME + ", " + LIST_PORTS + " or " + AUTO_SET;
    if (o.set_time && !o.has_port && !have_settings)
        return std::string(SET_TIME) + " needs " + PORT + " PATH here";
    return "";
}

// An explicit --set-time's status when the window holds the port and sets the radio itself.
constexpr int LEFT_TO_WINDOW = 3;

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
                      " is not set, so no saved port can be read: name the port with " + PORT + " PATH.");
        return "";
    case SavedPort::HomeUnusable:
        fail(err, "the home folder " + printable(saved.where) +
                      " cannot be read, so no saved port can be read: name the port with " + PORT + " PATH.");
        return "";
    case SavedPort::Damaged:
        fail(err, "the settings file " + printable(saved.where) +
                      " is damaged: name the port with " + PORT + " PATH, or start the window once to set the file aside.");
        return "";
    case SavedPort::Read:
        break;
    }
    if (saved.port.empty() || saved.port == "NONE")
        fail(err, std::string("no radio port is saved: name it with ") + PORT + " PATH (zorvsetime " + LIST_PORTS +
                      " lists them).");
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
    const std::string& given = o.has_port ? o.given_port : port;
    // Files named like marks that no one who could hold the port made: passed over, and said.
    if (!port.empty())
        for (platform::PortRole role : {platform::PortRole::Window, platform::PortRole::SetTime}) {
            std::vector<std::string> ignored;
            platform::port_claimed(comport::port_path(port), role, &ignored);
            for (const std::string& mark : ignored)
                report_failure(err, foreign_mark_text(mark));
        }
    // The window holds the port and sets a radio of the plug-in set itself once it answers:
    // the plug-in set's run has nothing to do (and a retry would only find it busy again).
    // Anyone else who asked is told that nothing was sent, with a status of its own.
    const Failure seen = port.empty() ? Failure{} : look_at_port(port);
    if (seen.holder == Failure::Window && auto_set_chosen(port, auto_set_places())) {
        if (o.plugged_in) {
            out << as_sentence(left_to_window_text(seen.port)) << std::endl;
            return 0;
        }
        report_failure(err, window_sets_it_text(seen.port));
        return LEFT_TO_WINDOW;
    }
    const platform::ClockHealth health = platform::clock_health();
    const bool unsynchronised = health.state == platform::ClockHealth::NotSynchronised;
    if (unsynchronised && !o.force) {
        // Nothing is opened for a refusal: opening may restart the radio's controller.
        if (seen.cause != Cause::Ok)
            report_failure(err, port_failure_text(seen, given));
        return fail(err, unsynchronised_refusal_text());
    }
    if (port.empty())
        return 1;
    RadioSession session(platform::PortRole::SetTime);
    const Failure opened = session.open(port);
    if (opened.cause != Cause::Ok)
        return fail(err, port_failure_text(opened, given));
    // A clock whose state nobody tells is not news on every run: the help and the window say so.
    if (health.state != platform::ClockHealth::Unknown)
        out << (unsynchronised ? forced_clock_text(health) : clock_health_text(health)) << std::endl;

    // The window's connection sequence, then its "Set Time".
    if (session.enter_cat_mode() != Answer::Waiting || session.wait_for_answer() != Answer::Answered)
        return fail(err, failure_text(session.failure()));
    const SetResult set = session.set_clock_at_next_second(static_cast<time_t>(platform::utc_time().sec));
    if (set.outcome != SetResult::Sent)
        return fail(err, failure_text(set.failure));
    platform::sleep_ms(session.protocol().drain_before_close_ms);
    out << clock_set_when_text(set.second, set.written) << std::endl;
    out << as_sentence(priority_text(set.priority)) << std::endl;
    return 0;
}

} // namespace

int list_ports(std::ostream& out, std::ostream& err, const std::string& dir, const std::string& sysroot)
{
    int listed = 0, explained = 0;
    bool portless = false;
    for (const PortFound& p : list_serial_ports(dir, sysroot)) {
        using comport::OpenError;
        if (p.portless) {
            report_failure(err, adapter_without_port_text(p.adapter));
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
    // The Windows installer's and uninstaller's own option, left out of --help: a user has
    // the installer's PATH choice instead.
    if (argc == 3 && std::string(argv[1]) == "--machine-path" &&
        (std::string(argv[2]) == "add" || std::string(argv[2]) == "remove"))
        return machine_path(std::string(argv[2]) == "add", out, err);
    Options o;
    std::string wrong = parse(argc, argv, saved_port != nullptr, o);
    if (!wrong.empty()) {
        report_failure(err, wrong + " (zorvsetime " + HELP + " lists the options)");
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
    if (!o.auto_set.empty() || o.watch) {
        const AutoSetRequest request{o.watch                ? AutoSetRequest::Watch
                                     : o.auto_set == "on"  ? AutoSetRequest::On
                                     : o.auto_set == "off" ? AutoSetRequest::Off
                                                           : AutoSetRequest::Status,
                                     o.port, o.every, o.force, o.usb};
        auto saved = [&](std::ostream& e) { return saved_port ? chosen_port(o, e, saved_port) : ""; };
        auto set_now = [&](const std::string& port, bool force, std::ostream& e) {
            // The adapter has just been chosen, before udev's record says so: a window that
            // holds its port sets the radio itself (the menu's usual case).
            const Failure seen = look_at_port(port);
            if (seen.holder == Failure::Window) {
                out << set_by_window_text(seen.port) << std::endl; // it begins with the program's name
                return 0;
            }
            Options s;
            s.set_time = s.has_port = true;
            s.port = port;
            s.force = force;
            return set_time(s, out, e, saved_port);
        };
        return auto_set(request, out, err, auto_set_places(), auto_set_system(saved, set_now));
    }
    return set_time(o, out, err, saved_port);
}
