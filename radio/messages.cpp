// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/messages.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>

#include "platform/platform.h"
#include "radio/on_the_second.h"
#include "radio/ubitx_comm.h"

void report_failure(std::ostream& err, const std::string& why)
{
    // Flushed at once: the program may end right after, by exit() or a signal.
    err << "zorvsetime: " << why << std::endl;
}

std::string as_sentence(const std::string& why)
{
    std::string text = why;
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string output_as_notice(const std::string& output)
{
    std::istringstream in(output);
    std::string line, text;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back(); // a console's line end
        if (line.compare(0, 12, "zorvsetime: ") == 0)
            line = as_sentence(line.substr(12));
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            text += (text.empty() ? "" : "\n") + printable(line);
    }
    return text;
}

std::string printable(const std::string& name)
{
    std::string shown;
    for (unsigned char c : name) {
        if (c >= 0x20 && c != 0x7f) {
            shown += static_cast<char>(c);
            continue;
        }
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
        text += i == 0 ? "" : i + 1 == holders.size() ? " and " : ", ";
        text += printable(holders[i].name) + " (process " + std::to_string(holders[i].pid) + ")";
    }
    return text;
}

std::string open_error_text(comport::OpenError why, const std::string& name, int os_error,
                            const std::vector<platform::PortHolder>& holders)
{
    using comport::OpenError;
    const std::string port = printable(name);
    switch (why) {
    case OpenError::Ok:
        return "";
    case OpenError::Missing:
        return port + " is not there: plug in the radio's USB cable, or choose another port.";
    case OpenError::BadPath:
        return port + " cannot lead to a serial port: the path is too long or its links go round in a loop; check it.";
    case OpenError::NotAPort:
        return port + " is not a serial port: choose the radio's serial port instead.";
    case OpenError::Denied:
        return "Permission denied for " + port + ": " + platform::serial_port_access_advice(name) + ".";
    case OpenError::Busy:
        if (holders.empty()) // the system does not show who
            return port + " is in use by another program: close that program, then try again.";
        return port + " is in use by " + holders_text(holders) + ": close " +
               (holders.size() == 1 ? "that program" : "those programs") + ", then try again.";
    case OpenError::Failed:
        break;
    }
    const std::string said = os_error ? " (" + printable(comport::os_error_text(os_error)) + ")" : "";
    return port + " could not be opened" + said + ": unplug the radio's USB cable, plug it back in and try again.";
}

// "; last synchronised 12 minutes ago from time.windows.com", where the time service says.
static std::string last_sync_text(const platform::ClockHealth& health)
{
    if (health.since_sync_s < 0)
        return health.source.empty() ? "" : "; time source " + health.source;
    const int64_t s = health.since_sync_s, m = s / 60, h = m / 60, d = h / 24;
    auto count = [](int64_t n, const char* unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); };
    const std::string ago = s < 60 ? count(s, "second") : m < 60 ? count(m, "minute") : h < 48 ? count(h, "hour")
                                                                                            : count(d, "day");
    return "; last synchronised " + ago + " ago" + (health.source.empty() ? "" : " from " + health.source);
}

std::string clock_health_text(const platform::ClockHealth& health)
{
    switch (health.state) {
    case platform::ClockHealth::Synchronised: {
        // Whole milliseconds, but a tenth below one: "0 ms" would claim too much.
        char text[96];
        double ms = double(health.estimated_error_us) / 1000.0;
        snprintf(text, sizeof(text), "System clock synchronised, estimated error %.*f ms", ms < 1.0 ? 1 : 0, ms);
        return text + last_sync_text(health);
    }
    case platform::ClockHealth::NotSynchronised:
        return "System clock NOT synchronised: the radio would copy a wrong time" + last_sync_text(health);
    case platform::ClockHealth::Unknown:
        break;
    }
    return "System clock state unknown";
}

std::string adapter_without_port_text(const platform::AdapterWithoutPort& adapter)
{
    const std::string has_none = adapter.description + " is plugged in but has no serial port: ";
    if (adapter.why == platform::AdapterWithoutPort::HeldThroughUsbfs)
        return has_none + "a program holds it through usbfs, most often the braille service brltty (Ubuntu 22.04's "
                          "takes CH340 adapters); remove it with sudo apt remove brltty, or stop it with sudo "
                          "systemctl mask brltty-udev.service brltty.service, then plug the radio in again.";
    if (adapter.why == platform::AdapterWithoutPort::DriverMissing)
        return has_none + "its driver is missing; install it in Device Manager (it is listed under Other devices "
                          "with a warning sign), then plug the radio in again.";
    return has_none + "no driver is bound to it; load one with sudo modprobe " + adapter.module +
           ", then plug the radio in again.";
}

std::string port_window_text(const std::vector<PortFound>& found, const std::string& chosen,
                             const Failure& chosen_failure)
{
    using comport::OpenError;
    const OpenError chosen_error = chosen_failure.cause == Cause::CannotOpen ? chosen_failure.open : OpenError::Ok;
    // A plugged-in device is more likely the radio than a port of the computer.
    auto better = [](const PortFound* have, const PortFound& p) { return !have || (p.plugged_in && !have->plugged_in); };
    bool usable = false;
    const PortFound* mine = nullptr;
    const PortFound* denied = nullptr;
    const PortFound* busy = nullptr;
    const PortFound* portless = nullptr;
    for (const PortFound& p : found) {
        if (!p.no_port.empty()) {
            portless = portless ? portless : &p;
            continue;
        }
        usable = usable || p.state == OpenError::Ok;
        if (p.name == chosen)
            mine = &p;
        if (p.state == OpenError::Denied && better(denied, p))
            denied = &p;
        if (p.state == OpenError::Busy && better(busy, p))
            busy = &p;
    }

    bool picked = chosen != "NONE";
    if (picked && chosen_error != OpenError::Ok && chosen_error != OpenError::Missing)
        return failure_text(chosen_failure);
    // A radio that is gone may be back under another name that we may not open.
    bool lost = picked && chosen_error == OpenError::Missing;
    std::string problem = denied ? open_error_text(OpenError::Denied, denied->name)
                          : busy ? open_error_text(OpenError::Busy, busy->name, 0, busy->holders)
                          : portless ? portless->no_port
                          : !usable && (lost || !picked) ? "No serial ports found. Is the radio plugged in and switched on?"
                          : lost ? open_error_text(OpenError::Missing, chosen)
                          : !picked ? "Pick the radio's port from the list."
                                    : "";
    // The window has room for one message: a problem hides the description.
    if (!problem.empty() || !mine)
        return problem;
    return mine->description.empty() ? "" : chosen + ": " + mine->description;
}

std::string no_data_folder_text(const std::string& name)
{
    return "there is no folder " + printable(name) +
           " for the settings in your home folder, and none could be made: "
           "check that your home folder exists and that you may write to it.";
}

std::string settings_set_aside_text(const std::string& kept_as)
{
    return "the settings file was damaged, so it is kept as " + printable(kept_as) +
           " and no port is chosen: pick the radio's port from the list.";
}

std::string data_folder_not_a_folder_text(const std::string& path)
{
    return printable(path) + " is a plain file, not a folder, so the settings cannot be kept in it: "
                             "move or rename that file, then start zorvsetime again.";
}

std::string settings_not_saved_text(const std::string& folder)
{
    return "the settings could not be saved in " + printable(folder) +
           ": check that you may write there; the chosen port will not be remembered.";
}

std::string last_set_text(time_t second)
{
    char when[32];
    const tm* utc = second ? gmtime(&second) : nullptr;
    if (!utc || !strftime(when, sizeof when, "%H:%M:%S", utc))
        return "";
    return std::string(", last set ") + when + " UTC";
}

std::string unconfirmed_set_text(const std::string& port)
{
    return "the clock command was sent, but the radio did not answer on " + printable(port) + " within " +
           seconds_text(ANSWER_MS) +
           ", so its clock may not be set: check that it is switched on and that the USB cable carries data.";
}

std::string connected_text(const std::string& port)
{
    return "Connected to " + printable(port);
}

std::string held_by_window_text(const std::string& port)
{
    return printable(port) + " is held by zorvsetime's window: press \"Set Time\" there, or close it and try again.";
}

std::string held_by_set_time_text(const std::string& port)
{
    return printable(port) + " is held by zorvsetime setting the radio's clock (the plug-in set, or zorvsetime "
                             "--set-time): it lets go within a few seconds.";
}

std::string set_by_window_text(const std::string& port)
{
    return "zorvsetime's window holds " + printable(port) + " and sets the radio's clock itself now.";
}

std::string left_to_window_text(const std::string& port)
{
    return "zorvsetime's window holds " + printable(port) +
           " and sets the radio's clock itself when it connects to this adapter: nothing to do here.";
}

std::string seconds_text(uint32_t ms)
{
    char number[32];
    snprintf(number, sizeof(number), "%g", ms / 1000.0);
    return number + std::string(ms == 1000 ? " second" : " seconds");
}

std::string failure_text(const Failure& failure)
{
    if (failure.cause == Cause::CannotOpen) {
        if (failure.open == comport::OpenError::Busy && failure.holder == Failure::Window)
            return held_by_window_text(failure.port);
        if (failure.open == comport::OpenError::Busy && failure.holder == Failure::SetTime)
            return held_by_set_time_text(failure.port);
        return open_error_text(failure.open, failure.port, failure.os_error, failure.holders);
    }
    std::string text = cause_row(failure.cause).sentence;
    const std::pair<const char*, std::string> fills[] = {
        {"{port}", printable(failure.port)},
        {"{answer_time}", seconds_text(ANSWER_MS)},
        {"{late_ms}", std::to_string(ON_THE_SECOND_NS / 1000000)},
        {"{tries}", std::to_string(ON_THE_SECOND_TRIES)},
    };
    for (const auto& fill : fills)
        for (size_t at = text.find(fill.first); at != std::string::npos; at = text.find(fill.first, at))
            text.replace(at, strlen(fill.first), fill.second);
    return text;
}

std::string unsynchronised_refusal_text()
{
    return "the system clock is not synchronised, so the radio would copy a wrong time: "
           "wait until it is, or give --force to set the radio anyway.";
}

std::string forced_clock_text(const platform::ClockHealth& health)
{
    return clock_health_text(health) + "; setting the radio all the same, as --force asks";
}

std::string radio_clock_set_text(time_t second)
{
    char when[32] = "?";
    if (const tm* utc = gmtime(&second))
        strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S", utc);
    return std::string("Radio clock set to ") + when + " UTC";
}

std::string clock_set_when_text(time_t second, platform::UtcTime written)
{
    char after[64];
    snprintf(after, sizeof(after), "; the command was written %.2f ms after that second began",
             double(written.sec - second) * 1000.0 + double(written.nsec) / 1e6);
    return radio_clock_set_text(second) + after;
}

std::string clock_set_text(time_t second, const platform::ClockHealth& health)
{
    std::string text = radio_clock_set_text(second);
    if (health.state == platform::ClockHealth::NotSynchronised)
        text += ", but this computer's clock is not synchronised: the radio may have copied a wrong time; "
                "set it again once a time service has synchronised this clock.";
    return text;
}

std::string priority_text(const platform::PriorityHad& had)
{
    const std::string waited = "waited for the second at ";
    switch (had.way) {
    case platform::PriorityWay::OwnRight:
        return waited + "real-time priority (own right)";
    case platform::PriorityWay::RealtimeKit:
        return waited + "real-time priority (granted by RealtimeKit)";
    case platform::PriorityWay::TimeCritical:
        return waited + "time-critical priority";
    case platform::PriorityWay::Normal:
        break;
    }
    return waited + "normal priority" + (had.why_not.empty() ? "" : ": " + printable(had.why_not));
}

std::string no_display_text()
{
    return "there is no display to open the window on: to set the radio's clock without one, use "
           "zorvsetime --set-time (zorvsetime --help lists the options).";
}

std::string connection_text(const std::string& port, Answer answer, const Failure& failure)
{
    if (answer == Answer::NotConnected && failure.cause != Cause::CannotOpen)
        return "No port chosen for the radio";
    std::string text = "Port " + printable(port);
    switch (answer) {
    case Answer::NotConnected:
        return text + ": could not be opened";
    case Answer::NotAsked:
    case Answer::Waiting:
        return text + ": waiting for the radio's answer";
    case Answer::Answered:
    case Answer::AnsweredLate:
        return text + ": the radio answered";
    case Answer::Silent:
        return text + ": the radio did not answer";
    case Answer::Unwritable:
        return text + ": could not be written to";
    case Answer::PortGone:
        break;
    }
    return text + ": went away";
}
