// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "radio/port_scan.h"

#include <algorithm>

#include "platform/platform.h"
#include "radio/messages.h"

// Can this port be opened now, and if not, why? The same exclusive open as the device's,
// released at once.
static void open_serial(PortFound& port)
{
    if (comport::Handle h = comport::open_port(port.name, &port.state, &port.os_error))
        comport::close(h);
    if (port.state == comport::OpenError::Busy)
        port.holders = platform::port_holders(comport::port_path(port.name));
}

// The port list's order: ASCII letters folded to lower case.
static bool ascii_nocase_less(const std::string& a, const std::string& b)
{
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return fold(x) < fold(y); });
}

std::vector<PortFound> probe_serial_ports(const std::string& dir, const std::string& sysroot)
{
    std::vector<PortFound> found;
    for (const std::string& name : platform::serial_port_candidates(dir)) {
        // An empty UART slot would only fail the open, or be denied like a real port.
        PortFound port{name, comport::OpenError::Missing, "", false, "", 0, {}};
        if (!platform::serial_port_absent(name, sysroot)) {
            open_serial(port);
            port.description = platform::serial_port_description(name, sysroot);
            port.plugged_in = platform::serial_port_plugged_in(name, sysroot);
        }
        found.push_back(port);
    }
    std::sort(found.begin(), found.end(),
              [](const PortFound& a, const PortFound& b) { return ascii_nocase_less(a.name, b.name); });
    for (const platform::AdapterWithoutPort& a : platform::serial_adapters_without_port(sysroot))
        found.push_back(PortFound{"", comport::OpenError::Missing, a.description, true, adapter_without_port_text(a)});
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
    return usable_ports(probe_serial_ports(dir, "")); // no descriptions needed
}
