// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/messages.h"

#include <cstdio>
#include <sstream>

#include "platform/platform.h"
#include "radio/on_the_second.h"
#include "radio/ubitx_comm.h"
#include "text/catalogue.h"

// Turns what the rest of the program found out (why a port did not open, how well the clock is
// kept, what a USB device is, how a wait for the second went) into sentences for the user.
// report_failure writes to a stream; the other functions return a string, built by say() from a
// catalogue entry and named fills. failure_text is the way in for a failed session: it sends a
// port that did not open to open_error_text or a held-by sentence, and takes other causes from
// their row in CAUSES. port_window_text weighs a whole scan and picks one message, using the same
// functions.
void report_failure(std::ostream& err, const std::string& why)
{
    // Flushed at once: the program may end right after, by exit() or a signal.
    err << "zorvsetime: " << why << std::endl;
}

// Changes only an ASCII a to z, by arithmetic, so the locale plays no part. Text that begins with
// a digit, a capital or a multi-byte character comes back as it was, and so does an empty string.
std::string as_sentence(const std::string& why)
{
    std::string text = why;
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// Splits first and calls printable() on each line after that; the other way round, the line breaks
// themselves would become visible \n escapes. For example "zorvsetime: no port\r\n\r\n" gives "No
// port".
std::string output_as_notice(const std::string& output)
{
    std::istringstream in(output);
    std::string line, text;
    while (std::getline(in, line)) {
        // This must come before printable(), which would show the carriage return as a literal \r
        // at the end of the line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back(); // a console's line end
        // 12 is the length of the prefix with its colon and space. A shorter line is compared by
        // what it has, so it simply does not match.
        if (line.compare(0, 12, "zorvsetime: ") == 0)
            line = as_sentence(line.substr(12));
        // The break goes in front of each kept line but the first, so dropped blank lines leave no
        // gap and the text has no break at its end.
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            text += (text.empty() ? "" : "\n") + printable(line);
    }
    return text;
}

// Works byte by byte and escapes only those below 0x20 and 0x7f, so the bytes of a UTF-8 name pass
// unchanged. A backslash is kept as it is: the result is for showing, not for turning back into a
// path, and a second pass changes nothing.
std::string printable(const std::string& name)
{
    std::string shown;
    // The char must be unsigned: where plain char is signed, bytes from 0x80 up would be negative,
    // fail the test below and be escaped.
    for (unsigned char c : name) {
        if (c >= 0x20 && c != 0x7f) {
            shown += static_cast<char>(c);
            continue;
        }
        // The longest escape, such as \x1b, takes four characters and the final zero.
        char escape[8];
        switch (c) {
        case '\n': snprintf(escape, sizeof(escape), "\\n"); break;
        case '\r': snprintf(escape, sizeof(escape), "\\r"); break;
        case '\t': snprintf(escape, sizeof(escape), "\\t"); break;
        default: snprintf(escape, sizeof(escape), "\\x%02x", c); break;
        }
        shown += escape;
    }
    return shown;
}

// "zorvsetime (process 4242)", "minicom (process 17) and zorvsetime (process 4242)".
static std::string holders_text(const std::vector<platform::PortHolder>& holders)
{
    std::string text;
    for (size_t i = 0; i < holders.size(); ++i) {
        const std::string item =
            say(Text::Holder, {{"name", printable(holders[i].name)}, {"pid", std::to_string(holders[i].pid)}});
        // The list grows from the left, each step wrapping the text so far. With three holders A,
        // B and C: A alone, then ListComma of A and B, then ListAnd of that and C. With two, the
        // second is already the last and takes ListAnd.
        text = i == 0 ? item : say(i + 1 == holders.size() ? Text::ListAnd : Text::ListComma, {{"list", text}, {"item", item}});
    }
    return text;
}

// holders matters only for Busy and os_error only for Failed; the other cases ignore them. The
// sentences get the printable name, while the system is asked about the name as it came.
std::string open_error_text(comport::OpenError why, const std::string& name, int os_error,
                            const std::vector<platform::PortHolder>& holders)
{
    using comport::OpenError;
    const std::string port = printable(name);
    switch (why) {
    case OpenError::Ok:
        return "";
    case OpenError::Missing:
        return say(Text::PortMissing, {{"port", port}});
    case OpenError::BadPath:
        return say(Text::PortBadPath, {{"port", port}});
    case OpenError::NotAPort:
        return say(Text::PortNotAPort, {{"port", port}});
    case OpenError::Denied: {
        // A group's name, as the system's own record gives it.
        const std::string group = printable(platform::serial_port_group(name));
        // Without a group to name, joining one is no advice, so the sentence sends the user to the
        // administrator.
        return group.empty() ? say(Text::PortDeniedAskAdministrator, {{"port", port}})
                             : say(Text::PortDeniedJoinGroup, {{"port", port}, {"group", group}});
    }
    case OpenError::Busy:
        if (holders.empty()) // the system does not show who
            return say(Text::PortBusy, {{"port", port}});
        return say(holders.size() == 1 ? Text::PortBusyHolder : Text::PortBusyHolders,
                   {{"port", port}, {"holders", holders_text(holders)}});
    case OpenError::Failed:
        break;
    }
    // Zero means the system gave no reason, so the sentence without one is used.
    if (!os_error)
        return say(Text::PortFailed, {{"port", port}});
    return say(Text::PortFailedBecause, {{"port", port}, {"reason", printable(comport::os_error_text(os_error))}});
}

// "12 minutes": how long ago the time service last synchronised the clock.
static std::string ago_text(int64_t s)
{
    // Whole units, rounded down: 7199 s is 119 minutes, so 1 hour. Hours run up to 47, so 172800
    // s, 48 hours, is told as 2 days. The caller must keep negative spans out, as they would be
    // told as seconds.
    const int64_t m = s / 60, h = m / 60, d = h / 24;
    auto count = [](int64_t n, Text one, Text more) { return say(n == 1 ? one : more, {{"n", std::to_string(n)}}); };
    return s < 60 ? count(s, Text::Second, Text::Seconds) : m < 60 ? count(m, Text::Minute, Text::Minutes)
                  : h < 48 ? count(h, Text::Hour, Text::Hours)
                           : count(d, Text::Day, Text::Days);
}

std::string clock_health_text(const platform::ClockHealth& health)
{
    // An unknown state is settled first, as it has no error or age to tell. The user's trust in
    // the clock goes before a time service that is down.
    if (health.state == platform::ClockHealth::Unknown)
        return say(health.trusted        ? Text::ClockTrusted
                   : health.service_down ? Text::ClockUnknownServiceDown
                                         : Text::ClockUnknown);
    // The sentences of a state: alone, with the time source, with how long ago, with both.
    const bool synced = health.state == platform::ClockHealth::Synchronised;
    const Text alone = synced ? Text::ClockSynchronised : Text::ClockNotSynchronised;
    const Text source = synced ? Text::ClockSynchronisedSource : Text::ClockNotSynchronisedSource;
    const Text ago = synced ? Text::ClockSynchronisedAgo : Text::ClockNotSynchronisedAgo;
    const Text ago_from = synced ? Text::ClockSynchronisedAgoFrom : Text::ClockNotSynchronisedAgoFrom;
    // Whole milliseconds, but a tenth below one: "0 ms" would claim too much.
    char error_ms[48];
    const double ms = double(health.estimated_error_us) / 1000.0;
    // The precision is an argument: 400 us gives "0.4", 2300 us gives "2".
    snprintf(error_ms, sizeof(error_ms), "%.*f", ms < 1.0 ? 1 : 0, ms);
    // One list serves all four sentences. A negative since_sync_s stands for no known time of
    // synchronising, so it must not reach ago_text.
    const std::initializer_list<Fill> fills = {
        {"error_ms", error_ms},
        {"source", health.source},
        {"ago", health.since_sync_s < 0 ? "" : ago_text(health.since_sync_s)},
    };
    if (health.since_sync_s < 0)
        return say(health.source.empty() ? alone : source, fills);
    return say(health.source.empty() ? ago : ago_from, fills);
}

// An empty result means there is nothing to say, and port_window_text tests for it. Only a USB
// device leaves the switch, to have its text put together from its ids, serial and name.
std::string port_description(const platform::PortDevice& device)
{
    using platform::PortDevice;
    switch (device.kind) {
    case PortDevice::Unknown: return "";
    case PortDevice::Bluetooth: return say(Text::DeviceBluetooth);
    case PortDevice::BuiltIn: return say(Text::DeviceBuiltIn);
    case PortDevice::Named: return device.name;
    case PortDevice::Board:
        if (device.alias.empty())
            return say(device.bluetooth ? Text::DeviceBoardBluetooth : Text::DeviceBoard);
        return say(device.bluetooth ? Text::DeviceBoardAliasBluetooth : Text::DeviceBoardAlias, {{"alias", device.alias}});
    case PortDevice::Usb: break;
    }
    // The ids are built up in steps: vendor and product, such as 1a86:7523, then the serial number
    // around them if there is one. The sentences below take the result as one piece.
    std::string ids = device.vendor + ":" + device.product;
    if (!device.serial.empty())
        ids = say(Text::DeviceUsbIdsSerial, {{"ids", ids}, {"serial", device.serial}});
    if (!device.name.empty())
        return say(Text::DeviceUsbNamed, {{"name", device.name}, {"ids", ids}});
    return say(device.ids_bracketed ? Text::DeviceUsbUnnamedBracketed : Text::DeviceUsbUnnamed, {{"ids", ids}});
}

std::string adapter_without_port_text(const platform::AdapterWithoutPort& adapter)
{
    const std::string description = port_description(adapter.device);
    if (adapter.why == platform::AdapterWithoutPort::HeldThroughUsbfs)
        return say(Text::AdapterHeldThroughUsbfs, {{"adapter", description}});
    if (adapter.why == platform::AdapterWithoutPort::DriverMissing)
        return say(Text::AdapterDriverMissing, {{"adapter", description}});
    // Any reason other than the two tested above ends here, with the module the driver would come
    // from.
    return say(Text::AdapterNoDriver, {{"adapter", description}, {"module", adapter.module}});
}

std::string port_window_text(const std::vector<PortFound>& found, const std::string& chosen,
                             const Failure& chosen_failure)
{
    using comport::OpenError;
    // Only CannotOpen carries an open error that counts. With any other cause the port is treated
    // as opened here, and its failure is not told by this function.
    const OpenError chosen_error = chosen_failure.cause == Cause::CannotOpen ? chosen_failure.open : OpenError::Ok;
    // A plugged-in device is more likely the radio than a port of the computer.
    auto better = [](const PortFound* have, const PortFound& p) { return !have || (p.plugged_in && !have->plugged_in); };
    bool usable = false;
    const PortFound* mine = nullptr;
    const PortFound* denied = nullptr;
    const PortFound* busy = nullptr;
    const PortFound* portless = nullptr;
    for (const PortFound& p : found) {
        // An adapter without a port has no name or state to compare, so it skips the tests below;
        // the first one found is kept.
        if (p.portless) {
            portless = portless ? portless : &p;
            continue;
        }
        usable = usable || p.state == OpenError::Ok;
        if (p.name == chosen)
            mine = &p;
        // A plugged-in port replaces one that is not, and otherwise the first found stays. With a
        // denied built-in port followed by a denied USB one, the USB one is told, and so it is in
        // the reverse order.
        if (p.state == OpenError::Denied && better(denied, p))
            denied = &p;
        if (p.state == OpenError::Busy && better(busy, p))
            busy = &p;
    }

    bool picked = chosen != "NONE";
    // A chosen port that exists but would not open is the surest problem, so its own sentence goes
    // before anything the scan found.
    if (picked && chosen_error != OpenError::Ok && chosen_error != OpenError::Missing)
        return failure_text(chosen_failure);
    // A radio that is gone may be back under another name that we may not open.
    bool lost = picked && chosen_error == OpenError::Missing;
    // The order is the ranking: denied, busy, adapter without a port, nothing usable, chosen port
    // missing, none chosen. With "NONE" and an empty scan the text is NoPortsFound; with "NONE"
    // and one free port it is PickPort. A missing port is named only if another port is usable.
    std::string problem = denied ? open_error_text(OpenError::Denied, denied->name)
                          : busy ? open_error_text(OpenError::Busy, busy->name, 0, busy->holders)
                          : portless ? adapter_without_port_text(portless->adapter)
                          : !usable && (lost || !picked) ? say(Text::NoPortsFound)
                          : lost ? open_error_text(OpenError::Missing, chosen)
                          : !picked ? say(Text::PickPort)
                                    : "";
    // The window has room for one message: a problem hides the description.
    if (!problem.empty() || !mine)
        return problem;
    const std::string description = port_description(mine->device);
    return description.empty() ? "" : say(Text::PortDescribed, {{"port", chosen}, {"description", description}});
}

// Callers of this and the similar functions below can pass names raw, as printable() is applied
// here.
std::string no_data_folder_text(const std::string& name)
{
    return say(Text::NoDataFolder, {{"folder", printable(name)}});
}

std::string settings_set_aside_text(const std::string& kept_as)
{
    return say(Text::SettingsSetAside, {{"kept_as", printable(kept_as)}});
}

std::string data_folder_not_a_folder_text(const std::string& path)
{
    return say(Text::DataFolderNotAFolder, {{"path", printable(path)}});
}

std::string settings_not_saved_text(const std::string& folder)
{
    return say(Text::SettingsNotSaved, {{"folder", printable(folder)}});
}

std::string last_set_text(const std::string& connection, time_t second)
{
    char when[32];
    // Zero stands for not set yet and is never formatted as 1970. gmtime returns a shared buffer,
    // so it is formatted at once.
    const tm* utc = second ? gmtime(&second) : nullptr;
    if (!utc || !strftime(when, sizeof when, "%H:%M:%S", utc))
        return connection;
    return say(Text::LastSet, {{"connection", connection}, {"time", when}});
}

std::string unconfirmed_set_text(const std::string& port)
{
    return say(Text::UnconfirmedSet, {{"port", printable(port)}, {"answer_time", seconds_text(ANSWER_MS)}});
}

std::string connected_text(const std::string& port)
{
    return say(Text::Connected, {{"port", printable(port)}});
}

// failure_text uses this and held_by_set_time_text in place of the sentences that list processes,
// when it knows which front end holds the port.
std::string held_by_window_text(const std::string& port)
{
    return say(Text::HeldByWindow, {{"port", printable(port)}});
}

std::string held_by_set_time_text(const std::string& port)
{
    return say(Text::HeldBySetTime, {{"port", printable(port)}});
}

std::string set_by_window_text(const std::string& port)
{
    return say(Text::SetByWindow, {{"port", printable(port)}});
}

std::string left_to_window_text(const std::string& port)
{
    return say(Text::LeftToWindow, {{"port", printable(port)}});
}

std::string window_sets_it_text(const std::string& port)
{
    return say(Text::LeftToWindowNothingSent, {{"port", printable(port)}});
}

std::string foreign_mark_text(const std::string& mark)
{
    return say(Text::ForeignMark, {{"path", printable(mark)}});
}

std::string seconds_text(uint32_t ms)
{
    char number[32];
    // %g drops trailing zeros: 2000 gives "2" and 2500 gives "2.5". Only exactly 1000 takes the
    // singular.
    snprintf(number, sizeof(number), "%g", ms / 1000.0);
    return say(ms == 1000 ? Text::Second : Text::Seconds, {{"n", number}});
}

std::string failure_text(const Failure& failure)
{
    // This cause must be handled before the table: its row holds NO_TEXT, so it would end as an
    // empty string.
    if (failure.cause == Cause::CannotOpen) {
        if (failure.open == comport::OpenError::Busy && failure.holder == Failure::Window)
            return held_by_window_text(failure.port);
        if (failure.open == comport::OpenError::Busy && failure.holder == Failure::SetTime)
            return held_by_set_time_text(failure.port);
        return open_error_text(failure.open, failure.port, failure.os_error, failure.holders);
    }
    const CauseRow& row = cause_row(failure.cause);
    // The longer sentence needs both an error from the system and a row that has one. Unwritable
    // with an error takes CauseUnwritableBecause; Silent keeps CauseSilent either way.
    const Text sentence = failure.os_error && row.because != Text::NO_TEXT ? row.because : row.sentence;
    if (sentence == Text::NO_TEXT)
        return "";
    // Each sentence gets the full set of fills, so a new row can use any of them without a change
    // here. The limits come from the constants the session works by, so the text follows them.
    return say(sentence, {
                             {"port", printable(failure.port)},
                             {"answer_time", seconds_text(ANSWER_MS)},
                             {"late_ms", std::to_string(ON_THE_SECOND_NS / 1000000)},
                             {"tries", std::to_string(ON_THE_SECOND_TRIES)},
                             {"reason", failure.os_error ? printable(comport::os_error_text(failure.os_error)) : ""},
                         });
}

std::string unsynchronised_refusal_text()
{
    return say(Text::UnsynchronisedRefusal);
}

std::string unsynchronised_service_refusal_text(const platform::ClockHealth& health)
{
    if (health.source.empty())
        return say(Text::UnsynchronisedServiceRefusal);
    return say(Text::UnsynchronisedServiceRefusalSource, {{"source", printable(health.source)}});
}

std::string forced_clock_text(const platform::ClockHealth& health)
{
    return say(Text::ForcedClock, {{"clock", clock_health_text(health)}});
}

// "2026-12-18 01:02:03", or "?" for a second gmtime cannot take.
static std::string utc_text(time_t second)
{
    // The question mark stays if gmtime returns null.
    char when[32] = "?";
    if (const tm* utc = gmtime(&second))
        strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S", utc);
    return when;
}

std::string radio_clock_set_text(time_t second)
{
    return say(Text::RadioClockSet, {{"time", utc_text(second)}});
}

std::string clock_set_when_text(time_t second, platform::UtcTime written)
{
    char ms[48];
    // The whole seconds are subtracted before the nanoseconds are added as milliseconds. Written
    // 1230000 ns into the same second gives "1.23"; 500000 ns into the next gives "1000.50". A
    // write before the second gives a negative number.
    snprintf(ms, sizeof(ms), "%.2f", double(written.sec - second) * 1000.0 + double(written.nsec) / 1e6);
    return say(Text::RadioClockSetWhen, {{"time", utc_text(second)}, {"ms", ms}});
}

std::string clock_set_text(time_t second, const platform::ClockHealth& health)
{
    // Only a clock known to be unsynchronised gets the warning; an unknown state gets the plain
    // sentence.
    const bool unsynchronised = health.state == platform::ClockHealth::NotSynchronised;
    return say(unsynchronised ? Text::RadioClockSetUnsynchronised : Text::RadioClockSet, {{"time", utc_text(second)}});
}

// A raised priority is told at once. Normal priority goes on to find why, and that reason becomes
// a fill of the final sentence. A new NotRaised value needs a case here, or why stays NO_TEXT.
std::string priority_text(const platform::PriorityHad& had)
{
    switch (had.way) {
    case platform::PriorityWay::OwnRight:
        return say(Text::WaitedOwnRight);
    case platform::PriorityWay::RealtimeKit:
        return say(Text::WaitedRealtimeKit);
    case platform::PriorityWay::TimeCritical:
        return say(Text::WaitedTimeCritical);
    case platform::PriorityWay::Normal:
        break;
    }
    const std::string reason = printable(comport::os_error_text(had.os_error));
    Text why = Text::NO_TEXT;
    std::string refusal = reason;
    switch (had.why_not) {
    case platform::NotRaised::NoReason: return say(Text::WaitedNormal);
    case platform::NotRaised::SchedulingUnreadable: why = Text::NotRaisedSchedulingUnreadable; break;
    case platform::NotRaised::CpuLimitNotSet: why = Text::NotRaisedCpuLimit; break;
    case platform::NotRaised::NoRightNoBus: why = Text::NotRaisedNoRightNoBus; break;
    case platform::NotRaised::TooLittleTime: why = Text::NotRaisedTooLittleTime; break;
    case platform::NotRaised::WokeTooLate: why = Text::NotRaisedWokeTooLate; break;
    case platform::NotRaised::KitTimedOut: why = Text::NotRaisedKitTimedOut; break;
    case platform::NotRaised::KitNotRunning: why = Text::NotRaisedKitNotRunning; break;
    case platform::NotRaised::KitRefused:
        why = Text::NotRaisedKitRefused;
        // The refusal's own words are preferred; if there are none, the system's text for the
        // error stands in.
        refusal = had.refusal.empty() ? reason : printable(had.refusal); // the bus peer's words
        break;
    case platform::NotRaised::KitNoChange: why = Text::NotRaisedKitNoChange; break;
    case platform::NotRaised::AskedTwice: why = Text::NotRaisedAskedTwice; break;
    case platform::NotRaised::WindowsRefused: why = Text::NotRaisedWindowsRefused; break;
    }
    // Both reasons are passed whatever the case, since one sentence may need the error from the
    // bus as well as the first.
    const std::string because =
        say(why, {{"reason", refusal}, {"bus_reason", printable(comport::os_error_text(had.bus_error))}});
    return say(Text::WaitedNormalBecause, {{"reason", because}});
}

std::string no_display_text()
{
    return say(Text::NoDisplay);
}

std::string connection_text(const std::string& port, Answer answer, const Failure& failure)
{
    // Not connected without a failed open means no port was tried, so there is no name to put in
    // the sentence.
    if (answer == Answer::NotConnected && failure.cause != Cause::CannotOpen)
        return say(Text::NoPortChosen);
    // The starting value is the answer for PortGone, whose case leaves it alone. NotAsked reads as
    // waiting, and a late answer reads the same as one in time.
    Text text = Text::PortWentAway;
    switch (answer) {
    case Answer::NotConnected: text = Text::PortNotOpened; break;
    case Answer::NotAsked:
    case Answer::Waiting: text = Text::PortWaiting; break;
    case Answer::Answered:
    case Answer::AnsweredLate: text = Text::PortAnswered; break;
    case Answer::Silent: text = Text::PortSilent; break;
    case Answer::Unwritable: text = Text::PortUnwritable; break;
    case Answer::PortGone: break;
    }
    return say(text, {{"port", printable(port)}});
}
