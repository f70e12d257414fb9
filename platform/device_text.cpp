// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/device_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Turns the strings Windows gives for a serial device into the fields of a PortDevice.
// windows_port_device strips the port's name from the friendly name, makes the rest printable, and
// lets usb_identity take the ids and serial number out of the instance id; a device without a
// driver takes the same path with no port name. Ids come out in lower case, the form
// serial_chip_module's table is written in. The functions share no changing state, so they can be
// called in any order.
std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

bool hex4(const std::string& s)
{
    if (s.size() != 4)
        return false;
    for (unsigned char c : s)
        if (!isxdigit(c))
            return false;
    return true;
}

// The length of the well-formed UTF-8 sequence that starts at `p` (at most `left` bytes), 0
// if none: no overlong forms, surrogates or code points past U+10FFFF, and no C1 control
// characters (U+0080 to U+009F), which some terminals take as the start of a command.
size_t utf8_length(const unsigned char* p, size_t left)
{
    const size_t n = p[0] < 0x80 ? 1 : (p[0] & 0xe0) == 0xc0 ? 2 : (p[0] & 0xf0) == 0xe0 ? 3 : (p[0] & 0xf8) == 0xf0 ? 4 : 0;
    if (n == 0 || n > left)
        return 0;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    // The lead byte keeps its low bits: 0x7f >> n is 0x1f, 0x0f or 0x07 for 2, 3 or 4 bytes. C2 9B
    // gives 2 << 6 | 0x1b = 0x9b, a C1 control, refused below.
    uint32_t c = n == 1 ? p[0] : p[0] & (0x7f >> n);
    for (size_t i = 1; i < n; ++i)
        c = c << 6 | (p[i] & 0x3f);
    // The smallest code point that needs n bytes, indexed by n: C0 AF decodes to 0x2f, below 0x80,
    // so it is overlong.
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff) || (c >= 0x80 && c <= 0x9f))
        return 0;
    return n;
}

} // namespace

UsbIdentity usb_identity(const std::string& instance_id)
{
    // USB\VID_1A86&PID_7523\A50285BI; a composite device's function: USB\VID_..&PID_..&MI_00\6&..
    UsbIdentity id;
    const std::string up = lower(instance_id);
    // The size is tested before the compare at 12, which would throw on a shorter string. The ids
    // then sit at fixed places, 8 to 11 and 17 to 20.
    if (up.compare(0, 8, "usb\\vid_") != 0 || up.size() < 21 || up.compare(12, 5, "&pid_") != 0)
        return id;
    const std::string vendor = up.substr(8, 4), product = up.substr(17, 4);
    if (!hex4(vendor) || !hex4(product))
        return id;
    id.vendor = vendor;
    id.product = product;
    const size_t slash = instance_id.find('\\', 21);
    // Windows makes up the last part, with '&' in it, for a device that has no serial number
    // of its own (and for an interface of a composite device).
    if (slash != std::string::npos && up.find("&mi_") == std::string::npos) {
        // Cut from the id as given, not from `up`, so the serial number keeps its case; lowering
        // changes no lengths, so the offsets agree.
        const std::string serial = instance_id.substr(slash + 1);
        if (serial.find('&') == std::string::npos && safe_device_word(serial))
            id.serial = serial;
    }
    return id;
}

std::string device_printable(const std::string& text, size_t keep)
{
    std::string shown;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t chars = 0;
    for (size_t i = 0; i < text.size() && chars < keep; ++chars) {
        const size_t n = utf8_length(p + i, text.size() - i);
        // Only one byte is escaped before the scan resumes, so C2 9B becomes \xc2\x9b. Each escape
        // counts as one character towards `keep`, though it writes four.
        if (n == 0 || p[i] < 0x20 || p[i] == 0x7f) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02x", p[i]);
            shown += escape;
            ++i;
        } else {
            shown.append(text, i, n);
            i += n;
        }
    }
    return shown;
}

PortDevice windows_port_device(const std::string& friendly_name, const std::string& com_name,
                               const std::string& instance_id)
{
    std::string name = friendly_name;
    const std::string suffix = "(" + com_name + ")";
    // This wraps round when the name is shorter than the suffix; the size test below comes before
    // its first use. For "USB-SERIAL CH340 (COM5)" it is 23 - 6 = 17, and the space left at the
    // end is trimmed afterwards.
    const size_t at = name.size() - suffix.size();
    if (!com_name.empty() && name.size() >= suffix.size() && lower(name.substr(at)) == lower(suffix) &&
        (at == 0 || name[at - 1] == ' '))
        name.erase(at);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    PortDevice port;
    port.name = device_printable(name);
    const UsbIdentity id = usb_identity(instance_id);
    if (id.vendor.empty()) {
        port.kind = port.name.empty() ? PortDevice::Unknown : PortDevice::Named;
        return port;
    }
    port.kind = PortDevice::Usb;
    port.vendor = id.vendor;
    port.product = id.product;
    port.serial = id.serial;
    port.ids_bracketed = true;
    return port;
}

PortDevice windows_driverless_device(const std::string& device_description, const std::string& instance_id)
{
    // The empty port name turns off the suffix removal, so brackets that end the description stay.
    return windows_port_device(device_description, "", instance_id);
}

namespace {

struct SerialChip {
    const char* vendor;
    const char* product;
    const char* module;
};
const SerialChip serial_chips[] = {
    {"1a86", "7523", "ch341"},    {"1a86", "5523", "ch341"},    {"1a86", "7522", "ch341"},
    {"0403", "6001", "ftdi_sio"}, {"0403", "6010", "ftdi_sio"}, {"0403", "6011", "ftdi_sio"},
    {"0403", "6014", "ftdi_sio"}, {"0403", "6015", "ftdi_sio"}, {"10c4", "ea60", "cp210x"},
    {"10c4", "ea70", "cp210x"},   {"10c4", "ea71", "cp210x"},   {"067b", "2303", "pl2303"},
    {"067b", "23a3", "pl2303"},
};

} // namespace

std::string serial_chip_module(const std::string& vendor, const std::string& product)
{
    // The match is exact, so ids in upper case find nothing.
    for (const SerialChip& chip : serial_chips)
        if (vendor == chip.vendor && product == chip.product)
            return chip.module;
    return "";
}

bool safe_device_word(const std::string& word)
{
    if (word.empty() || word.size() > 64)
        return false;
    for (unsigned char c : word)
        if (!isalnum(c) && !strchr("._-", c))
            return false;
    return true;
}

} // namespace platform
