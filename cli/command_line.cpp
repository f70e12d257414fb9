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
#include "text/catalogue.h"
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
    std::string trust_clock; // on or off; "" without --trust-clock
};

// What the help may say depends on the build and the system.
struct HelpFacts {
    bool have_settings;    // a saved port to fall back on
    bool refuses;          // the system says whether its clock is synchronised
    bool auto_set_ready;   // --auto-set works here
    bool watcher;          // --auto-set on registers a watcher for the user (Windows)
    bool trust;            // --trust-clock is there: a setting can overrule the time service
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
    Text needs; // the sentence for a value missing after it, or NO_TEXT for a switch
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
constexpr const char* TRUST_CLOCK = "--trust-clock";
constexpr const char* VERSION = "--version";
constexpr const char* HELP = "--help";

const Option OPTIONS[] = {
    {SET_TIME, nullptr, Text::NO_TEXT,
     [](Options& o, const std::string&) { return o.set_time = true, std::string(); },
     [](const HelpFacts& f) {
         // Where the system cannot tell whether its clock is synchronised, nothing is refused.
         return std::vector<HelpLine>{{"", say(f.refuses ? Text::HelpSetTimeRefused : Text::HelpSetTime)}};
     }},
    {PORT, nullptr, platform::COM_PORT_NAMES ? Text::OptionNeedsComPort : Text::OptionNeedsPath,
     [](Options& o, const std::string& value) {
         if (value.empty())
             return say(platform::COM_PORT_NAMES ? Text::OptionNeedsComPort : Text::OptionNeedsPath, {{"option", PORT}});
         o.port = comport::port_name(value);
         o.given_port = value;
         o.has_port = true;
         return std::string();
     },
     [](const HelpFacts& f) {
         return std::vector<HelpLine>{
             {platform::PORT_WORD, f.have_settings ? say(Text::HelpPortSaved) : say(Text::HelpPortNeeded, {{"set_time", SET_TIME}})}};
     }},
    {FORCE, nullptr, Text::NO_TEXT,
     [](Options& o, const std::string&) { return o.force = true, std::string(); },
     [](const HelpFacts& f) { return std::vector<HelpLine>{{"", say(f.refuses ? Text::HelpForce : Text::HelpForceNothing)}}; }},
    {PLUGGED_IN, nullptr, Text::NO_TEXT,
     [](Options& o, const std::string&) { return o.plugged_in = true, std::string(); },
     [](const HelpFacts& f) {
         if (!f.auto_set_ready || f.watcher)
             return std::vector<HelpLine>{};
         return std::vector<HelpLine>{{"", say(Text::HelpPluggedIn, {{"set_time", SET_TIME}})}};
     }},
    {LIST_PORTS, nullptr, Text::NO_TEXT,
     [](Options& o, const std::string&) { return o.list_ports = true, std::string(); },
     [](const HelpFacts&) { return std::vector<HelpLine>{{"", say(Text::HelpListPorts)}}; }},
    {AUTO_SET, nullptr, Text::OptionNeedsOnOffStatus,
     [](Options& o, const std::string& value) {
         if (value != "on" && value != "off" && value != "status")
             return say(Text::AutoSetTakes, {{"option", AUTO_SET}, {"value", printable(value)}});
         o.auto_set = value;
         return std::string();
     },
     [](const HelpFacts& f) {
         if (!f.auto_set_ready)
             return std::vector<HelpLine>{};
         const std::string port = say(f.have_settings ? Text::HelpPortPathOrSaved : Text::HelpPortPath,
                                      {{"port", PORT}, {"port_word", platform::PORT_WORD}});
         if (f.watcher)
             return std::vector<HelpLine>{{"on", say(Text::HelpWatcherOn, {{"port_path", port}, {"force", FORCE}})},
                                          {"off", say(Text::HelpWatcherOff)},
                                          {"status", say(Text::HelpWatcherStatus)}};
         return std::vector<HelpLine>{{"on", say(Text::HelpRuleOn, {{"port_path", port}, {"force", FORCE}})},
                                      {"off", say(Text::HelpRuleOff, {{"port", PORT}})},
                                      {"status", say(Text::HelpRuleStatus)}};
     }},
    {EVERY, nullptr, Text::OptionNeedsMinutes,
     [](Options& o, const std::string& value) {
         if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos ||
             (o.every = std::stoi(value)) < 1 || o.every > AUTO_SET_EVERY_MAX)
             return say(Text::EveryTakes, {{"option", EVERY}, {"max", std::to_string(AUTO_SET_EVERY_MAX)}});
         return std::string();
     },
     [](const HelpFacts& f) {
         if (!f.auto_set_ready)
             return std::vector<HelpLine>{};
         return std::vector<HelpLine>{{"MINUTES", say(Text::HelpEvery, {{"auto_set", AUTO_SET}})}};
     }},
    {WATCH, nullptr, Text::NO_TEXT,
     [](Options& o, const std::string&) { return o.watch = true, std::string(); },
     [](const HelpFacts& f) {
         if (!f.watcher)
             return std::vector<HelpLine>{};
         return std::vector<HelpLine>{{"", say(Text::HelpWatch, {{"auto_set", AUTO_SET}, {"port", PORT}})}};
     }},
    {USB, nullptr, Text::OptionNeedsUsbIdentity,
     [](Options& o, const std::string& value) { return o.usb = value, std::string(); },
     [](const HelpFacts& f) {
         if (!f.watcher)
             return std::vector<HelpLine>{};
         return std::vector<HelpLine>{{"VID:PID:SERIAL", say(Text::HelpUsb, {{"watch", WATCH}})}};
     }},
    {TRUST_CLOCK, nullptr, Text::OptionNeedsOnOff,
     [](Options& o, const std::string& value) {
         if (value != "on" && value != "off")
             return say(Text::TrustClockTakes, {{"option", TRUST_CLOCK}, {"value", printable(value)}});
         o.trust_clock = value;
         return std::string();
     },
     [](const HelpFacts& f) {
         if (!f.trust)
             return std::vector<HelpLine>{};
         return std::vector<HelpLine>{{"on", say(Text::HelpTrustClockOn)}, {"off", say(Text::HelpTrustClockOff)}};
     }},
    {VERSION, nullptr, Text::NO_TEXT,
     [](Options& o, const std::string&) { return o.version = true, std::string(); },
     [](const HelpFacts&) { return std::vector<HelpLine>{{"", say(Text::HelpVersion)}}; }},
    {HELP, "-h", Text::NO_TEXT,
     [](Options& o, const std::string&) { return o.help = true, std::string(); },
     [](const HelpFacts&) { return std::vector<HelpLine>{{"", say(Text::HelpHelp)}}; }},
};

std::string help_text(bool have_settings)
{
    const HelpFacts facts{have_settings, platform::clock_health_known(), auto_set_available(), auto_set_is_watcher(),
                          platform::clock_trust_available()};
    std::string text = say(Text::HelpUsage);
    if (have_settings)
        text += say(Text::HelpWithoutOptions);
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
    text += "\n" + say(Text::HelpExitStatus);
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

// A word that is no option (`unknown` one that looks like one), and the option it may have meant.
std::string not_an_option(bool unknown, const std::string& word)
{
    const std::string meant = option_meant(word);
    if (meant.empty())
        return say(unknown ? Text::UnknownOption : Text::UnexpectedArgument, {{"word", printable(word)}});
    return say(unknown ? Text::UnknownOptionMeant : Text::UnexpectedArgumentMeant,
               {{"word", printable(word)}, {"meant", meant}});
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
        if (option && (option->needs != Text::NO_TEXT || equals == std::string::npos)) {
            std::string value;
            const bool needs = option->needs != Text::NO_TEXT;
            if (needs && equals != std::string::npos)
                value = a.substr(equals + 1);
            else if (needs && i + 1 >= argc)
                return say(option->needs, {{"option", name}});
            else if (needs)
                value = argv[++i];
            const std::string wrong = option->take(o, value);
            if (!wrong.empty())
                return wrong;
        } else if (a.size() > 1 && a[0] == '-') {
            return not_an_option(true, a);
        } else {
            return not_an_option(false, a);
        }
    }
    if (o.help || o.version)
        return "";
    const std::initializer_list<Fill> names = {
        {"set_time", SET_TIME}, {"port", PORT},   {"force", FORCE}, {"list_ports", LIST_PORTS},
        {"auto_set", AUTO_SET}, {"every", EVERY}, {"watch", WATCH}, {"usb", USB}, {"plugged_in", PLUGGED_IN},
        {"trust_clock", TRUST_CLOCK}, {"port_word", platform::PORT_WORD},
    };
    if (int(o.set_time) + int(o.list_ports) + int(!o.auto_set.empty()) + int(o.watch) + int(!o.trust_clock.empty()) > 1)
        return say(platform::clock_trust_available() ? Text::GiveOneOfOrTrustClock : Text::GiveOneOf, names);
    if (!o.trust_clock.empty()) {
        if (!platform::clock_trust_available())
            return say(Text::TrustClockIsForWindows, names);
        return o.has_port || o.force || o.every || !o.usb.empty() || o.plugged_in ? say(Text::TrustClockAlone, names)
                                                                                  : "";
    }
    if (o.plugged_in && !o.set_time)
        return say(Text::PluggedInGoesWithSetTime, names);
    if (!o.usb.empty() && !o.watch)
        return say(Text::UsbGoesWithWatch, names);
    if (o.watch)
        return o.has_port && !o.force ? "" : say(Text::WatchNeedsPort, names);
    if (o.every && o.auto_set != "on")
        return say(Text::EveryGoesWithAutoSetOn, names);
    // --force goes with on as with --set-time: for the radio's setting now.
    if (!o.auto_set.empty() && ((o.force && o.auto_set != "on") || (o.has_port && o.auto_set == "status")))
        return say(Text::DoesNotGoWithAutoSet, {{"option", o.force && o.auto_set != "on" ? FORCE : PORT},
                                                {"auto_set", AUTO_SET},
                                                {"value", o.auto_set}});
    if (o.auto_set == "on" && !o.has_port && !have_settings)
        return say(Text::AutoSetOnNeedsPort, names);
    if (!o.auto_set.empty())
        return "";
    if (!o.set_time && (o.has_port || o.force))
        return say(Text::PortAndForceGoWithSetTime, names);
    if (!o.set_time && !o.list_ports)
        return say(Text::NothingToDo, names);
    if (o.set_time && !o.has_port && !have_settings)
        return say(Text::SetTimeNeedsPort, names);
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
        fail(err, say(Text::NoHomeVariable,
                      {{"variable", platform::HOME_VARIABLE}, {"port", PORT}, {"port_word", platform::PORT_WORD}}));
        return "";
    case SavedPort::HomeUnusable:
        fail(err, say(Text::HomeUnreadable,
                      {{"folder", printable(saved.where)}, {"port", PORT}, {"port_word", platform::PORT_WORD}}));
        return "";
    case SavedPort::Damaged:
        fail(err, say(Text::SettingsDamaged,
                      {{"file", printable(saved.where)}, {"port", PORT}, {"port_word", platform::PORT_WORD}}));
        return "";
    case SavedPort::Read:
        break;
    }
    if (saved.port.empty() || saved.port == "NONE")
        fail(err, say(Text::NoSavedPort,
                      {{"port", PORT}, {"port_word", platform::PORT_WORD}, {"list_ports", LIST_PORTS}}));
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
        text = say(Text::BareNameLookedFor, {{"failure", text},
                                             {"folder", printable(f.port.substr(0, f.port.rfind('/')))},
                                             {"name", printable(given)}});
    }
    return text;
}

int trust_clock(bool on, std::ostream& out, std::ostream& err)
{
    if (!platform::set_clock_trusted(on))
        return fail(err, say(Text::TrustClockNotWritten));
    out << say(on ? Text::TrustClockOn : Text::TrustClockOff) << std::endl;
    return 0;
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
        return fail(err, platform::clock_trust_available() ? unsynchronised_service_refusal_text(health)
                                                          : unsynchronised_refusal_text());
    }
    if (port.empty())
        return 1;
    RadioSession session(platform::PortRole::SetTime);
    const Failure opened = session.open(port);
    if (opened.cause != Cause::Ok)
        return fail(err, port_failure_text(opened, given));
    // A clock whose state nobody tells is not news on every run: the help and the window say so.
    // A service that did not answer, or a clock the user trusts over it, is.
    if (health.state != platform::ClockHealth::Unknown || health.service_down || health.trusted)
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
            const std::string description = port_description(p.device);
            out << p.name << (description.empty() ? "" : "\t" + description) << '\n';
            ++listed;
        } else if (p.state == OpenError::Denied || p.state == OpenError::Busy || p.state == OpenError::Failed) {
            // There, but not for us now: say why rather than leave it out silently. Where the
            // system does not name the holders (Windows), this program's own mark still does.
            Failure held;
            held.cause = Cause::CannotOpen;
            held.open = p.state;
            held.port = p.name;
            held.os_error = p.os_error;
            held.holders = p.holders;
            held.holder = p.holders.empty() ? p.holder : Failure::Other;
            report_failure(err, failure_text(held));
            ++explained;
        }
    }
    // The last word agrees with the lines before it; an adapter without a port has said why
    // already, so "plug it in" would be wrong.
    if (listed == 0 && explained)
        report_failure(err, say(Text::NoneOfThePortsOpen));
    else if (listed == 0 && !portless)
        report_failure(err, say(Text::NoPortCanBeOpened));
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
    if (argc == 3 && std::string(argv[1]) == "--watcher" &&
        (std::string(argv[2]) == "stop" || std::string(argv[2]) == "start"))
        return installer_watcher(std::string(argv[2]) == "start", out, err);
    Options o;
    std::string wrong = parse(argc, argv, saved_port != nullptr, o);
    if (!wrong.empty()) {
        report_failure(err, say(Text::UsageError, {{"why", wrong}, {"help", HELP}}));
        return 2;
    }
    if (o.help) {
        out << help_text(saved_port != nullptr) << std::flush;
        return 0;
    }
    if (o.version) {
        out << say(Text::VersionLine, {{"version", ZORV_VERSION}}) << std::endl;
        return 0;
    }
    if (o.list_ports)
        return list_ports(out, err, platform::serial_port_folder(), platform::serial_port_sysroot());
    if (!o.trust_clock.empty())
        return trust_clock(o.trust_clock == "on", out, err);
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
