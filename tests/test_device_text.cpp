// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Port descriptions from SetupAPI's answers as recorded on Windows machines (friendly name,
// COM name, the USB device's instance id), and hostile strings a device could report.
#include <gtest/gtest.h>

#include "platform/device_text.h"
#include "radio/messages.h"

namespace {

// A COM port's description as the program says it, from SetupAPI's answers.
std::string description_of(const std::string& friendly, const std::string& com, const std::string& instance)
{
    return port_description(platform::windows_port_device(friendly, com, instance));
}

struct Answer {
    const char* friendly;
    const char* com;
    const char* instance;
    const char* description;
};

const Answer answers[] = {
    // A CH340 has no serial number: Windows makes up the instance id's last part.
    {"USB-SERIAL CH340 (COM5)", "COM5", "USB\\VID_1A86&PID_7523\\5&2B0D5C3B&0&2", "USB-SERIAL CH340 (1a86:7523)"},
    {"USB Serial Port (COM7)", "COM7", "USB\\VID_0403&PID_6001\\A50285BI", "USB Serial Port (0403:6001, serial A50285BI)"},
    {"Silicon Labs CP210x USB to UART Bridge (COM12)", "COM12", "USB\\VID_10C4&PID_EA60\\0001",
     "Silicon Labs CP210x USB to UART Bridge (10c4:ea60, serial 0001)"},
    // One function of a composite device: the last part belongs to the interface, not the device.
    {"USB Serial Device (COM4)", "COM4", "USB\\VID_2E8A&PID_000A&MI_00\\7&1C2B3A4D&0&0000",
     "USB Serial Device (2e8a:000a)"},
    // Not USB: the name alone.
    {"Communications Port (COM1)", "COM1", "ACPI\\PNP0501\\1", "Communications Port"},
    {"Standard Serial over Bluetooth link (COM8)", "COM8", "BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}",
     "Standard Serial over Bluetooth link"},
    // The suffix only when it is this port's own, in any case; spaces before it go too.
    {"USB-SERIAL CH340  (com5)", "COM5", "", "USB-SERIAL CH340"},
    {"Prolific USB-to-Serial Comm Port (COM6)", "COM3", "", "Prolific USB-to-Serial Comm Port (COM6)"},
    {"(COM5)", "COM5", "USB\\VID_1A86&PID_7523\\5&1&0&1", "USB serial adapter (1a86:7523)"},
    {"", "COM9", "", ""},
    // UTF-8 is kept; control characters and broken sequences are shown as escapes.
    {"Périphérique série USB (COM3)", "COM3", "", "Périphérique série USB"},
    {"Radio\x1b[2J\r\nCOM (COM5)", "COM5", "", "Radio\\x1b[2J\\x0d\\x0aCOM"},
    {"Bad \xc3 byte \xff (COM5)", "COM5", "", "Bad \\xc3 byte \\xff"},
    // A serial number that could change a command line is not taken as one.
    {"USB Serial Port (COM7)", "COM7", "USB\\VID_0403&PID_6001\\A5\" --port COM1", "USB Serial Port (0403:6001)"},
    {"USB Serial Port (COM7)", "COM7", "USB\\VID_04G3&PID_6001\\A50285BI", "USB Serial Port"},
};

TEST(DeviceText, PortDescriptionsFromRecordedAnswers)
{
    for (const Answer& a : answers)
        EXPECT_EQ(description_of(a.friendly, a.com, a.instance), a.description)
            << a.friendly << " / " << a.instance;
}

TEST(DeviceText, UsbIdentityFromInstanceIds)
{
    struct Case {
        const char* instance;
        const char* vendor;
        const char* product;
        const char* serial;
    } cases[] = {
        {"USB\\VID_0403&PID_6001\\A50285BI", "0403", "6001", "A50285BI"},
        {"usb\\vid_0403&pid_6001\\a50285bi", "0403", "6001", "a50285bi"},
        {"USB\\VID_1A86&PID_7523\\5&2B0D5C3B&0&2", "1a86", "7523", ""},
        {"USB\\VID_2E8A&PID_000A&MI_00\\7&1C2B3A4D&0&0000", "2e8a", "000a", ""},
        {"USB\\VID_0403&PID_6001", "0403", "6001", ""},
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "", "", ""},
        {"USB\\VID_0403&PID_60", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const platform::UsbIdentity id = platform::usb_identity(c.instance);
        EXPECT_EQ(id.vendor, c.vendor) << c.instance;
        EXPECT_EQ(id.product, c.product) << c.instance;
        EXPECT_EQ(id.serial, c.serial) << c.instance;
    }
}

TEST(DeviceText, LongNamesAreCutAndSafeWordsAreStrict)
{
    const std::string shown = description_of(std::string(300, 'x') + " (COM5)", "COM5", "");
    EXPECT_EQ(shown, std::string(80, 'x'));
    for (const char* word : {"COM5", "A50285BI", "ab.c_d-1"})
        EXPECT_TRUE(platform::safe_device_word(word)) << word;
    for (const char* word : {"", "A5 B", "A5\"", "COM5;calc", "..\\x", "A%PATH%", "é"})
        EXPECT_FALSE(platform::safe_device_word(word)) << word;
    EXPECT_FALSE(platform::safe_device_word(std::string(65, 'a')));
}

} // namespace
