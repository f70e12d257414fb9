// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Serial devices on Linux: the ports in /dev, described from /sys, none opened. Without a
// udev monitor here no word of a change comes: a wait only waits, and a rescan finds it.

#include "platform/serial_devices.h"

#include <algorithm>

namespace platform {

std::vector<ListedPort> listed_serial_ports()
{
    std::vector<ListedPort> listed;
    const std::string sysroot = serial_port_sysroot();
    for (const std::string& name : serial_port_candidates(serial_port_folder())) {
        if (serial_port_absent(name, sysroot))
            continue;
        listed.push_back(ListedPort{name, serial_port_device(name, sysroot), {}, serial_port_plugged_in(name, sysroot)});
    }
    std::sort(listed.begin(), listed.end(), [](const ListedPort& a, const ListedPort& b) { return a.name < b.name; });
    return listed;
}

std::vector<std::string> listed_serial_port_names()
{
    std::vector<std::string> names;
    for (const ListedPort& p : listed_serial_ports())
        names.push_back(p.name);
    return names;
}

ListedPort listed_serial_port(const std::string& name)
{
    for (const ListedPort& p : listed_serial_ports())
        if (p.name == name)
            return p;
    return ListedPort{};
}

std::vector<AdapterWithoutPort> driverless_serial_adapters()
{
    return serial_adapters_without_port(serial_port_sysroot());
}

const char DEVICE_WINDOW_CLASS[] = "";

struct DeviceChanges::State {};

DeviceChanges::DeviceChanges(const std::string&) : state_(new State) {}

DeviceChanges::~DeviceChanges() = default;

DeviceChanges::Wake DeviceChanges::wait(uint32_t ms)
{
    sleep_ms(ms);
    return TimedOut;
}

} // namespace platform
