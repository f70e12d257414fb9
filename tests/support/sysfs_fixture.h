// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A device tree of the shape Linux gives sysfs, for tests of the port descriptions: each
// class/tty entry links to the tty's folder below its device, whose `device` link points
// back up to that device.
#pragma once

#include <string>

namespace testsupport {

class SysfsFixture {
public:
    // Builds the standard tree under `root`: ttyUSB0 (QinHeng Electronics USB Serial,
    // 1a86:7523), ttyACM0 (an Arduino Uno), ttyUSB1 and ttyUSB2 (FTDI adapters, one nameless),
    // ttyACM1 (product name only), ttyS0 (a fitted UART), ttyS4 (an empty UART slot), ttyAMA0.
    explicit SysfsFixture(const std::string& root);

    // A USB device folder (below root) with its ids and, when not empty, its names.
    void usb_device(const std::string& dir, const std::string& vendor, const std::string& product_id,
                    const std::string& maker, const std::string& product);
    // A tty called `name` below the device folder `device_dir`; `type` is the serial core's
    // UART type, when the port has one.
    void tty(const std::string& name, const std::string& device_dir, const std::string& type = "");

    // The USB bus the standard devices hang on.
    static const char* const usb_bus;

private:
    void file(const std::string& rel, const std::string& text);

    std::string root;
};

} // namespace testsupport
