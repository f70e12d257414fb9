// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Serial devices as the system lists them, and word when one comes or goes: nothing here
// opens a port. One source file per system (serial_devices_win32.cpp: SERIALCOMM, SetupAPI
// and WM_DEVICECHANGE; serial_devices_linux.cpp), chosen by CMake.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_text.h"
#include "platform/platform.h"

namespace platform {

// A serial port the system lists, with what its device manager says of it.
struct ListedPort {
    std::string name;        // as the serial device takes it: "COM5", "/dev/ttyUSB0"
    PortDevice device;       // what the system says of it: "USB-SERIAL CH340", 1a86:7523
    UsbIdentity usb;         // the USB device behind it; empty ids when it is none
    bool plugged_in = false; // USB or Bluetooth, rather than a port of the computer
};
// The serial ports listed now (Windows: HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, which drivers
// fill as their ports come and go), sorted by name.
std::vector<ListedPort> listed_serial_ports();
// Only their names, as cheaply as the system gives them (no device manager asked): for a
// rescan that looks further only when they change.
std::vector<std::string> listed_serial_port_names();
// One of them by name, or a ListedPort with an empty name when it is not listed now.
ListedPort listed_serial_port(const std::string& name);

// Serial adapters plugged in whose driver is missing, so that they have no port (Windows:
// a known USB serial chip that the device manager lists with no driver installed).
std::vector<AdapterWithoutPort> driverless_serial_adapters();

// Waits for word from the system that a serial device came or went, for a program without
// the toolkit's loop (the Windows watcher): on Windows PortEvents' hidden window, registered
// for COM-port interfaces, hears WM_DEVICECHANGE while a wait pumps its messages. Where the
// system sends no word (Linux here, Wine) only a rescan finds a change.
class DeviceChanges {
public:
    // `stop_name`: a named event (Windows) that ends a wait from another process; "" none.
    explicit DeviceChanges(const std::string& stop_name = "");
    ~DeviceChanges();
    DeviceChanges(const DeviceChanges&) = delete;
    DeviceChanges& operator=(const DeviceChanges&) = delete;

    enum Wake { Changed, TimedOut, Stopped };
    // Waits at most `ms` for word of a change, or for the stop event; handles the window's
    // messages meanwhile, spending no processor time.
    Wake wait(uint32_t ms);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The name of PortEvents' hidden window's class (Windows), for a test that plays a driver's part.
extern const char DEVICE_WINDOW_CLASS[];

} // namespace platform
