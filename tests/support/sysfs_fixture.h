// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A device tree of the shape Linux gives sysfs, for tests of the port descriptions: each
// class/tty entry links to the tty's folder below its device, whose `device` link points
// back up to that device.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class SysfsFixture {
public:
    enum class Board {
        // ttyUSB0 (QinHeng Electronics USB Serial, 1a86:7523), ttyACM0 (an Arduino Uno),
        // ttyUSB1 and ttyUSB2 (FTDI adapters, one nameless), ttyACM1 (product name only),
        // ttyS0 (a fitted UART), ttyS4 (an empty UART slot), ttyAMA0 (a UART no device tree
        // declares, as on an ARM server).
        Standard,
        // A Raspberry Pi 4 as Raspberry Pi OS sets it up: the radio's CH340 as ttyUSB0 on
        // the USB controller (itself in the device tree), and the board's two UARTs, which
        // the device tree declares and aliases: ttyS0 (the mini UART, serial0, on the pins)
        // and ttyAMA0 (serial1, wired to the Bluetooth chip).
        RaspberryPi,
    };
    // Builds the tree of that machine under `root`.
    explicit SysfsFixture(const std::string& root, Board board = Board::Standard);

    // A USB device folder (below root) with its ids and, when not empty, its names.
    void usb_device(const std::string& dir, const std::string& vendor, const std::string& product_id,
                    const std::string& maker, const std::string& product);
    // A tty called `name` below the device folder `device_dir`; `type` is the serial core's
    // UART type, when the port has one.
    void tty(const std::string& name, const std::string& device_dir, const std::string& type = "");

    // udev's database record (under `udev_data`) of the tty `name` of this tree.
    void udev_record(const std::string& udev_data, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& properties,
                     const std::vector<std::string>& links);
    // A USB interface folder (below root, such as .../1-6/1-6:1.0), listed on the USB bus,
    // bound to `driver` ("usbfs", "ch341", ...) or to none ("").
    void usb_interface(const std::string& dir, const std::string& driver);

    // The USB bus the standard devices hang on.
    static const char* const usb_bus;

private:
    void file(const std::string& rel, const std::string& text, const std::string& end = "\n");
    void raspberry_pi();
    // A device-tree node below firmware/devicetree/base, and a device's link to it.
    void dt_node(const std::string& node, const std::string& compatible);
    void of_node(const std::string& device_dir, const std::string& node);

    std::string root;
};

} // namespace testsupport
