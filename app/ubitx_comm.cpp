// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ubitx_comm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/platform.h"

// Talks to the radio over one shared port object, keeps time for the clock command, and explains
// which ports can be used. A connection opens the port, pauses, sends the CAT-mode command, waits
// for a byte in reply, and then sends the time just as a UTC second begins; all of these act on
// `serial`, so they need the port opened first. Scanning goes another way: each candidate is
// opened and closed on a handle of its own, and the resulting list feeds both the choice of usable
// ports and the port window's message.
Cserial serial;

const char CAT_Mode_Command[] = "L0000000000";

std::string Set_Clock_Command(time_t seconds)
{
    char text[32];
    // The width pads with spaces on the left, so 5 becomes "T", nine spaces and "5", and
    // 1700000000 fills the field exactly. The cast gives the format one known type, whatever
    // time_t is here.
    snprintf(text, sizeof(text), "T%10lld", static_cast<long long>(seconds));
    return text;
}

int open_radio_port(const std::string& port)
{
    serial.Device(port);
    serial.Baud(38400);
    serial.Stopbits(1);
    serial.RTSCTS(false);
    if (serial.OpenPort()) {
        // Bytes left from before would otherwise count as the radio's answer, since
        // wait_for_radio_answer takes any byte.
        Clear_Serial_Input_Data();
        return 0;
    }
    serial.ClosePort();
    return 1;
}

void Close_Serial()
{
    serial.ClosePort();
}

void Clear_Serial_Input_Data()
{
    serial.FlushBuffer();
}

bool Send_RT_Serial_Data_Now(std::string data)
{
    if (!serial.IsOpen())
        return false;
    // A short write counts as a failure; the rest is not sent again.
    return serial.WriteBuffer(data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
}

bool Send_Serial_Data_Now(std::string data)
{
    return Send_RT_Serial_Data_Now(std::move(data));
}

Answer wait_for_radio_answer(int ms)
{
    using Clock = std::chrono::steady_clock;
    // A steady clock, so that a correction of the system clock cannot stretch or cut the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    char reply;
    while (Clock::now() < deadline) {
        const auto start = Clock::now();
        // Any byte will do; its value is not looked at.
        if (serial.ReadBuffer(&reply, 1) == 1)
            return Answer::Answered;
        // Asked only after a read that brought nothing, so a byte that did arrive still counts as
        // an answer.
        if (serial.ReadFailed() || !serial.IsOpen())
            return Answer::PortGone;
        // A read that returns at once with nothing: don't spin on it.
        if (Clock::now() - start < std::chrono::milliseconds(25))
            platform::sleep_ms(50);
    }
    // The deadline is checked only between reads, so the wait can overrun by one read and one
    // sleep.
    return Answer::Silent;
}

time_t wait_for_next_second(time_t current, Utc_Clock clock)
{
    // Wake this far before the boundary: enough for the system's timer slack and wake-up
    // delay, and the spin after it costs about that much CPU.
    const int32_t wake_nsec = 998000000;
    for (;;) {
        platform::UtcTime now = clock();
        // Tested for a difference, not for a later second, so a clock set back ends the wait too
        // instead of holding it until the old second comes round again.
        if (now.sec != current)
            return static_cast<time_t>(now.sec);
        // With `current` 100 and the clock at 100.3 s, this sleeps until 100.998 s, then the loop
        // rereads the clock until it shows 101. A sleep that ends early is simply taken up again.
        if (now.nsec < wake_nsec)
            platform::sleep_until(platform::UtcTime{now.sec, wake_nsec});
    }
}

bool wait_for_second_start(time_t current, time_t& second, Utc_Clock clock)
{
    for (int tries = 0; tries < ON_THE_SECOND_TRIES; ++tries) {
        second = wait_for_next_second(current, clock);
        const platform::UtcTime now = clock();
        // The clock is read again because the wait tells which second it is, not how far into it
        // we are. A stale `current` returns at once in mid-second, and this check usually catches
        // that at the cost of one try.
        if (now.sec == second && now.nsec <= ON_THE_SECOND_NS)
            return true;
        // Goes on from the second read just now, not from the one missed: 101.08 s is too late for
        // 101, so 102 is next; after a stop until 103.4 s, it is 104.
        current = static_cast<time_t>(now.sec);
    }
    return false;
}

bool pause_then_enter_cat_mode()
{
    platform::sleep_ms(CONNECT_PAUSE_MS);
    return Send_RT_Serial_Data_Now(CAT_Mode_Command);
}

ClockSent send_clock_at_next_second(time_t current, Utc_Clock clock)
{
    time_t second;
    // `second` is filled in on failure too, with the last second that was missed.
    if (!wait_for_second_start(current, second, clock))
        return ClockSent{second, false, false};
    // The command is made up after the wait, so it names the second that has just begun.
    return ClockSent{second, true, Send_RT_Serial_Data_Now(Set_Clock_Command(second))};
}

std::string printable(const std::string& name)
{
    std::string shown;
    // Unsigned, so that the bytes of UTF-8 letters, 0x80 and up, pass the test below unchanged; as
    // negative chars they would be escaped.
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

std::string open_error_text(comport::OpenError why, const std::string& name)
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
        // The advice is looked up by the name as given; only the shown copy is escaped.
        return "Permission denied for " + port + ": " + platform::serial_port_access_advice(name) + ".";
    case OpenError::Busy:
        return port + " is in use by another program: close that program, then try again.";
    case OpenError::Failed:
        // Without a default case, compilers can warn when a new OpenError has no sentence here.
        break;
    }
    return port + " could not be opened: unplug the radio's USB cable, plug it back in and try again.";
}

std::string clock_health_text(const platform::ClockHealth& health)
{
    switch (health.state) {
    case platform::ClockHealth::Synchronised: {
        // Whole milliseconds, but a tenth below one: "0 ms" would claim too much.
        char text[96];
        double ms = double(health.estimated_error_us) / 1000.0;
        // 400 µs is shown as "0.4 ms" and 2300 µs as "2 ms".
        snprintf(text, sizeof(text), "System clock synchronised, estimated error %.*f ms", ms < 1.0 ? 1 : 0, ms);
        return text;
    }
    case platform::ClockHealth::NotSynchronised:
        return "System clock NOT synchronised: the radio would copy a wrong time";
    case platform::ClockHealth::Unknown:
        break;
    }
    return "System clock state unknown";
}

// Can this port be opened now, and if not, why? The same exclusive open as the device's,
// released at once.
static comport::OpenError open_serial(const char* path)
{
    // Returned whether or not the open succeeds, so open_port has to fill it in both cases.
    comport::OpenError why;
    if (comport::Handle h = comport::open_port(path, &why))
        comport::close(h);
    return why;
}

// The port list's order: ASCII letters folded to lower case.
static bool ascii_nocase_less(const std::string& a, const std::string& b)
{
    // Folded by hand, so the order does not depend on the locale. Bytes beyond ASCII stay as they
    // are and sort after it. Digits compare one by one: "ttyS10" comes before "ttyS2".
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return fold(x) < fold(y); });
}

std::vector<PortFound> probe_serial_ports(const std::string& dir, const std::string& sysroot)
{
    std::vector<PortFound> found;
    for (const std::string& name : platform::serial_port_candidates(dir)) {
        // An empty UART slot would only fail the open, or be denied like a real port.
        if (platform::serial_port_absent(name, sysroot))
            found.push_back(PortFound{name, comport::OpenError::Missing, ""});
        else
            found.push_back(PortFound{name, open_serial(name.c_str()), platform::serial_port_description(name, sysroot),
                                      platform::serial_port_plugged_in(name, sysroot)});
    }
    // Sorted before the adapters without a port are added; their empty names would otherwise put
    // them first. Their state, Missing, keeps them out of usable_ports.
    std::sort(found.begin(), found.end(),
              [](const PortFound& a, const PortFound& b) { return ascii_nocase_less(a.name, b.name); });
    for (const platform::AdapterWithoutPort& a : platform::serial_adapters_without_port(sysroot))
        found.push_back(PortFound{"", comport::OpenError::Missing, a.description, true, no_port_text(a)});
    return found;
}

std::string no_port_text(const platform::AdapterWithoutPort& adapter)
{
    const std::string has_none = adapter.description + " is plugged in but has no serial port: ";
    // Any other reason gets the driver advice below, which needs adapter.module to be set.
    if (adapter.why == platform::AdapterWithoutPort::HeldThroughUsbfs)
        return has_none + "a program holds it through usbfs, most often the braille service brltty (Ubuntu 22.04's "
                          "takes CH340 adapters); remove it with sudo apt remove brltty, or stop it with sudo "
                          "systemctl mask brltty-udev.service brltty.service, then plug the radio in again.";
    return has_none + "no driver is bound to it; load one with sudo modprobe " + adapter.module +
           ", then plug the radio in again.";
}

std::vector<std::string> usable_ports(const std::vector<PortFound>& found)
{
    std::vector<std::string> ports;
    for (const PortFound& p : found)
        if (p.state == comport::OpenError::Ok)
            ports.push_back(p.name);
    return ports;
}

std::vector<std::string> scan_serial_ports(const std::string& dir)
{
    return usable_ports(probe_serial_ports(dir, "")); // no descriptions needed
}

std::string port_window_text(const std::vector<PortFound>& found, const std::string& chosen,
                             comport::OpenError chosen_error)
{
    using comport::OpenError;
    // A plugged-in device is more likely the radio than a port of the computer.
    auto better = [](const PortFound* have, const PortFound& p) { return !have || (p.plugged_in && !have->plugged_in); };
    bool usable = false;
    const PortFound* mine = nullptr;
    const PortFound* denied = nullptr;
    const PortFound* busy = nullptr;
    const PortFound* portless = nullptr;
    for (const PortFound& p : found) {
        if (!p.no_port.empty()) {
            // The first such adapter is kept, and it skips the port tests below, as it has no name
            // to match or open.
            portless = portless ? portless : &p;
            continue;
        }
        usable = usable || p.state == OpenError::Ok;
        if (p.name == chosen)
            mine = &p;
        // A denied built-in port gives way to a denied plugged-in one, but a second plugged-in one
        // does not replace the first.
        if (p.state == OpenError::Denied && better(denied, p))
            denied = &p;
        if (p.state == OpenError::Busy && better(busy, p))
            busy = &p;
    }

    bool picked = chosen != "NONE";
    // The chosen port's own trouble comes before anything the scan found; only a missing port goes
    // on, to look for a likelier cause.
    if (picked && chosen_error != OpenError::Ok && chosen_error != OpenError::Missing)
        return open_error_text(chosen_error, chosen);
    // A radio that is gone may be back under another name that we may not open.
    bool lost = picked && chosen_error == OpenError::Missing;
    // The first match wins, so the order is the ranking. If the chosen port is gone while another
    // is denied, the denied one is named, as the radio may have come back there. Denied, busy and
    // portless devices are named even when the chosen port opened well. A lost port is named only
    // when some other port is usable; with none, the message is that no ports were found.
    std::string problem = denied ? open_error_text(OpenError::Denied, denied->name)
                          : busy ? open_error_text(OpenError::Busy, busy->name)
                          : portless ? portless->no_port
                          : !usable && (lost || !picked) ? "No serial ports found. Is the radio plugged in and switched on?"
                          : lost ? open_error_text(OpenError::Missing, chosen)
                          : !picked ? "Pick the radio's port from the list."
                                    : "";
    // The window has room for one message: a problem hides the description.
    if (!problem.empty() || !mine)
        return problem;
    // Reached only when the chosen name is in the scan and no problem was found.
    return mine->description.empty() ? "" : chosen + ": " + mine->description;
}
