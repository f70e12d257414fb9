// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Which serial ports this computer has, which of them could be opened now, and what the
// system says about each, found without opening any.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "radio/session.h"
#include "serial/comport.h"

// A serial port found by a scan: its name, why it cannot be opened now (OpenError::Ok
// when it can), what the system says about the device (port_description says it), and whether it is plugged in (USB,
// Bluetooth) rather than part of the computer. For a port that cannot be opened, the
// system's error number where it gave one, and who holds a busy one where it shows that.
struct PortFound {
    std::string name;
    comport::OpenError state;
    platform::PortDevice device;
    bool plugged_in = false;
    int os_error = 0;
    std::vector<platform::PortHolder> holders = {};
    // A USB serial adapter that is plugged in but has no port, and why (adapter_without_port_text
    // says it). Its name is then "" and its state Missing.
    bool portless = false;
    platform::AdapterWithoutPort adapter = {};
    // Busy: this program's own front end that marked it as held (Failure::Other for none).
    Failure::Holder holder = Failure::Other;
};
// Every serial port in `dir` (the system's own folder of devices, or a test's) and of the
// device tree under `sysroot`, described from that tree, sorted as the port list sorts them;
// then the USB serial adapters of that tree that have no port. None is opened: whether one
// could be comes from its node (there, a serial port, this user's to open) and from the
// system's record of locks and of this program's marks. `ours`, the port this program's
// session holds, counts as usable.
std::vector<PortFound> list_serial_ports(const std::string& dir, const std::string& sysroot,
                                         const std::string& ours = "");
// The names of the ports in a scan that can be opened, in the scan's order.
std::vector<std::string> usable_ports(const std::vector<PortFound>& found);
// The names of the serial ports in `dir` that could be opened now, sorted as the port list
// sorts them.
std::vector<std::string> scan_serial_ports(const std::string& dir);
