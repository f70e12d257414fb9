// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What Windows' device manager (SetupAPI) says of a serial device, made into the fields of a
// port's description: no Windows calls here, so that the rules are the same, and tested, on
// every system.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform {

// A USB device's identity as its instance id gives it ("USB\VID_1A86&PID_7523\A50285BI").
struct UsbIdentity {
    std::string vendor;  // "1a86"; "" when the id is not a USB device's
    std::string product; // "7523"
    std::string serial;  // the device's own serial number; "" when Windows made the last part up
};
UsbIdentity usb_identity(const std::string& instance_id);

// A device string from outside on one line: control characters and bytes that are not
// UTF-8 written as \x escapes, at most `keep` characters of it kept (80: what a description
// shows; NO_CUT for a value that must stay whole, as a rule matches it exactly). Every string
// a device or the system reports passes here where it enters the program, so that no file,
// terminal, window or registry value it reaches can be given a line end or an escape sequence.
constexpr size_t NO_CUT = static_cast<size_t>(-1);
std::string device_printable(const std::string& text, size_t keep = 80);

// A COM port's device from SetupAPI's answers: its friendly name without its own " (COMn)"
// suffix, made printable, and the USB ids and serial number ("USB-SERIAL CH340 (1a86:7523)",
// "FT232R USB UART (0403:6001, serial A50285BI)" as port_description says them). Unknown when
// SetupAPI said nothing.
PortDevice windows_port_device(const std::string& friendly_name, const std::string& com_name,
                               const std::string& instance_id);

// A device present without a driver (no COM port): what a user sees it as in Device Manager.
PortDevice windows_driverless_device(const std::string& device_description, const std::string& instance_id);

// The kernel module (Linux) that drives a known USB serial chip, by its vendor and product
// ids ("1a86", "7523": "ch341"); "" for a device that is not one.
std::string serial_chip_module(const std::string& vendor, const std::string& product);

// True for a serial number or COM name that may go into a command line or a registry value
// as it is: letters, digits and . _ - only, at most 64 characters.
bool safe_device_word(const std::string& word);

} // namespace platform
