// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/port_scan.h"

#include <algorithm>

#include "platform/platform.h"
#include "radio/session.h"

// Could this port be opened now, and if not, why? Judged as a session judges it before
// opening, without opening it: opening a USB serial port raises DTR, which restarts an
// Arduino-type board behind it, and opening an rfcomm port starts a Bluetooth connection.
// The port that `ours` names is this program's own, and usable.
static void look_at(PortFound& port, const std::string& ours)
{
    if (!ours.empty() && port.name == ours) {
        port.state = comport::OpenError::Ok;
        return;
    }
    const Failure f = look_at_port(port.name);
    port.state = f.open;
    port.os_error = f.os_error;
    port.holders = f.holders;
    port.holder = f.holder;
}

// The port list's order: ASCII letters folded to lower case.
static bool ascii_nocase_less(const std::string& a, const std::string& b)
{
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return fold(x) < fold(y); });
}

std::vector<PortFound> list_serial_ports(const std::string& dir, const std::string& sysroot, const std::string& ours)
{
    std::vector<PortFound> found;
    for (const std::string& name : platform::serial_port_candidates(dir, sysroot)) {
        // An empty UART slot would only fail the open, or be denied like a real port.
        PortFound port{name, comport::OpenError::Missing, {}, false, 0, {}};
        if (!platform::serial_port_absent(name, sysroot)) {
            look_at(port, ours);
            port.device = platform::serial_port_device(name, sysroot);
            port.plugged_in = platform::serial_port_plugged_in(name, sysroot);
        }
        found.push_back(port);
    }
    std::sort(found.begin(), found.end(),
              [](const PortFound& a, const PortFound& b) { return ascii_nocase_less(a.name, b.name); });
    for (const platform::AdapterWithoutPort& a : platform::serial_adapters_without_port(sysroot))
        found.push_back(PortFound{"", comport::OpenError::Missing, a.device, true, 0, {}, true, a});
    return found;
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
    return usable_ports(list_serial_ports(dir, "")); // no descriptions needed
}
