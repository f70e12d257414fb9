// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The udev rule lines --auto-set writes for the standard device tree's adapters
// (SysfsFixture): the FTDI by its serial number, the CH340, which has none, by its USB path.
// Written out as the file holds them, for the tests that check what was written.
#pragma once

#include <string>

namespace testsupport {

inline const std::string FTDI_PATH = "pci-0000:00:14.0-usb-0:3:1.0";
inline const std::string CH340_PATH = "pci-0000:00:14.0-usb-0:1:1.0";
inline const std::string FTDI_LINE =
    "ACTION!=\"remove\", SUBSYSTEM==\"tty\", ENV{ID_VENDOR_ID}==\"0403\", ENV{ID_MODEL_ID}==\"6001\", "
    "ENV{ID_SERIAL_SHORT}==\"A50285BI\", ENV{ID_USB_INTERFACE_NUM}==\"00\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", "
    "TAG+=\"systemd\", ENV{SYSTEMD_WANTS}+=\"zorvsetime-set-time@%k.service\"";
inline const std::string CH340_LINE =
    "ACTION!=\"remove\", SUBSYSTEM==\"tty\", ENV{ID_VENDOR_ID}==\"1a86\", ENV{ID_MODEL_ID}==\"7523\", "
    "ENV{ID_PATH}==\"" + CH340_PATH + "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", TAG+=\"systemd\", "
    "ENV{SYSTEMD_WANTS}+=\"zorvsetime-set-time@%k.service\"";

} // namespace testsupport
