// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/sysfs_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace testsupport {

// Relative to the root, as are the folders passed to usb_device(), tty() and usb_interface().
const char* const SysfsFixture::usb_bus = "devices/pci0000:00/0000:00:14.0/usb1";

namespace {
const std::string dt = "firmware/devicetree/base";
// A sysfs attribute is a line; a device-tree string property ends in a NUL instead.
const std::string DT_STRING_END(1, '\0');
} // namespace

// Builds one machine or the other, never a mix: the Raspberry Pi's tree reuses names such as
// ttyUSB0 and ttyS0, whose class/tty links could not be made twice.
SysfsFixture::SysfsFixture(const std::string& root, Board board) : root(root)
{
    if (board == Board::RaspberryPi) {
        raspberry_pi();
        return;
    }
    const std::string usb = usb_bus;
    file(usb + "/idVendor", "1d6b"); // the root hub: never the answer for a port below a device
    file(usb + "/product", "xHCI Host Controller");
    usb_device(usb + "/1-1", "1a86", "7523", "QinHeng Electronics", "USB Serial");
    tty("ttyUSB0", usb + "/1-1/1-1:1.0/ttyUSB0"); // usb-serial: a port device below the interface
    usb_device(usb + "/1-2", "2341", "0043", "Arduino (www.arduino.cc)", "Arduino Uno");
    tty("ttyACM0", usb + "/1-2/1-2:1.0"); // cdc-acm: the tty hangs on the interface itself
    usb_device(usb + "/1-3", "0403", "6001", "FTDI", "");
    tty("ttyUSB1", usb + "/1-3/1-3:1.0/ttyUSB1");
    // Both names are empty, so this device has only its id files.
    usb_device(usb + "/1-4", "0403", "6015", "", "");
    tty("ttyUSB2", usb + "/1-4/1-4:1.0/ttyUSB2");
    usb_device(usb + "/1-5", "1a86", "55d4", "", "USB Single Serial");
    tty("ttyACM1", usb + "/1-5/1-5:1.0");
    // On the USB bus too, with their drivers: no adapter here is without its port.
    usb_interface(usb + "/1-1/1-1:1.0", "ch341");
    usb_interface(usb + "/1-2/1-2:1.0", "cdc_acm");
    usb_interface(usb + "/1-3/1-3:1.0", "ftdi_sio");
    tty("ttyS0", "devices/pnp0/00:01", "4");          // a 16550A the firmware names
    tty("ttyS4", "devices/platform/serial8250", "0"); // an empty UART slot
    tty("ttyAMA0", "devices/platform/soc/fe201000.serial", "83");
}

void SysfsFixture::raspberry_pi()
{
    const std::string soc = "devices/platform/soc";
    // The firmware aliases the UART on the pins as serial0 and the Bluetooth one as serial1.
    dt_node("soc/serial@7e215040", "brcm,bcm2835-aux-uart");
    dt_node("soc/serial@7e201000", "arm,pl011");
    dt_node("soc/serial@7e201000/bluetooth", "brcm,bcm43438-bt");
    // An alias holds the node's path from the top of the device tree, with a leading slash,
    // whereas dt_node() and of_node() take the path without one.
    file(dt + "/aliases/serial0", "/soc/serial@7e215040", DT_STRING_END);
    file(dt + "/aliases/serial1", "/soc/serial@7e201000", DT_STRING_END);
    tty("ttyS0", soc + "/fe215040.serial", "4");
    // Comes after tty(), which creates the device folder: of_node() makes only the link and fails
    // if its folder is not there.
    of_node(soc + "/fe215040.serial", "soc/serial@7e215040");
    tty("ttyAMA0", soc + "/fe201000.serial", "32");
    of_node(soc + "/fe201000.serial", "soc/serial@7e201000");

    const std::string pcie = "devices/platform/scb/fd500000.pcie";
    const std::string usb = pcie + "/pci0000:00/0000:00:00.0/0000:01:00.0/usb1";
    file(usb + "/idVendor", "1d6b");
    // The adapter sits one level deeper than in the standard tree, at 1-1.3 below 1-1, and 1-1
    // itself has no id files.
    usb_device(usb + "/1-1/1-1.3", "1a86", "7523", "QinHeng Electronics", "USB Serial");
    tty("ttyUSB0", usb + "/1-1/1-1.3/1-1.3:1.0/ttyUSB0");
    dt_node("scb/pcie@7d500000", "brcm,bcm2711-pcie");
    // The link goes on the controller, not on the adapter, so a search upwards from ttyUSB0 meets
    // a device-tree node only after passing the USB device. The controller's folder exists by now
    // because the USB files above lie below it.
    of_node(pcie, "scb/pcie@7d500000");
}

void SysfsFixture::dt_node(const std::string& node, const std::string& compatible)
{
    file(dt + "/" + node + "/compatible", compatible, DT_STRING_END);
}

// The link is relative, so the tree works under whatever root it is built. It needs one "../" for
// each folder in `device_dir`: "devices/platform/soc/fe215040.serial" has four, and the added
// slash makes the count of slashes four as well.
void SysfsFixture::of_node(const std::string& device_dir, const std::string& node)
{
    std::string up;
    for (char c : device_dir + "/")
        if (c == '/')
            up += "../";
    ASSERT_EQ(symlink((up + dt + "/" + node).c_str(), (root + "/" + device_dir + "/of_node").c_str()), 0);
}

// Creates the missing parent folders, on which later symlink() calls rely, and replaces the text
// of a file that is already there. A failed assertion leaves only this helper; the caller goes on.
void SysfsFixture::file(const std::string& rel, const std::string& text, const std::string& end)
{
    std::string path = root + "/" + rel;
    std::error_code ec;
    std::filesystem::create_directories(path.substr(0, path.rfind('/')), ec);
    ASSERT_FALSE(ec) << path;
    std::ofstream(path, std::ios::binary) << text << end;
}

void SysfsFixture::usb_device(const std::string& dir, const std::string& vendor, const std::string& product_id,
                              const std::string& maker, const std::string& product)
{
    file(dir + "/idVendor", vendor);
    file(dir + "/idProduct", product_id);
    // An empty name leaves the file out rather than writing an empty one, as sysfs does for a
    // device that reports no such string.
    if (!maker.empty())
        file(dir + "/manufacturer", maker);
    if (!product.empty())
        file(dir + "/product", product);
}

// The device numbers Linux gives a tty of that name: ttyUSB3 is 188:3.
static std::string tty_numbers(const std::string& name)
{
    // The name splits at its first digit: "ttyAMA0" gives kind "ttyAMA" and 0, hence 204:64. A
    // name without digits counts as number 0.
    size_t digits = name.find_first_of("0123456789");
    int n = digits == std::string::npos ? 0 : std::stoi(name.substr(digits));
    const std::string kind = name.substr(0, digits);
    if (kind == "ttyUSB")
        return "188:" + std::to_string(n);
    if (kind == "ttyACM")
        return "166:" + std::to_string(n);
    if (kind == "ttyAMA")
        return "204:" + std::to_string(64 + n);
    // Any other kind is numbered as a ttyS port, so ttyS4 is 4:68.
    return "4:" + std::to_string(64 + n);
}

// Writes one line per link ("S:") and per property ("E:"). Unlike the other folders, `udev_data`
// is used as given, not below the root.
void SysfsFixture::udev_record(const std::string& udev_data, const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& properties,
                               const std::vector<std::string>& links)
{
    std::string text;
    for (const std::string& l : links)
        text += "S:" + l + "\n";
    text += "I:1234567\n";
    for (const auto& p : properties)
        text += "E:" + p.first + "=" + p.second + "\n";
    text += "G:systemd\nQ:systemd\nV:1\n";
    std::error_code ec;
    std::filesystem::create_directories(udev_data, ec);
    // The record is found by device number, not by name: ttyUSB1 has the file "c188:1". tty()
    // writes its `dev` file from the same function, so the two agree.
    std::ofstream(udev_data + "/c" + tty_numbers(name), std::ios::binary) << text;
}

void SysfsFixture::usb_interface(const std::string& dir, const std::string& driver)
{
    // The bus lists an interface by its last path part: ".../1-6/1-6:1.0" appears as "1-6:1.0".
    const std::string intf = dir.substr(dir.rfind('/') + 1);
    std::error_code ec;
    std::filesystem::create_directories(root + "/" + dir, ec);
    std::filesystem::create_directories(root + "/bus/usb/devices", ec);
    if (!driver.empty())
        std::filesystem::create_directories(root + "/bus/usb/drivers/" + driver, ec);
    ASSERT_FALSE(ec) << root;
    // Three steps lead from bus/usb/devices, where the link lies, up to the root.
    std::string up = "../../../";
    ASSERT_EQ(symlink((up + dir).c_str(), (root + "/bus/usb/devices/" + intf).c_str()), 0);
    // An unbound interface is one with no `driver` link at all.
    if (driver.empty())
        return;
    // This link lies in the interface's own folder, so the steps up depend on its depth: six for
    // "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0".
    std::string back;
    for (char c : dir + "/")
        if (c == '/')
            back += "../";
    ASSERT_EQ(symlink((back + "bus/usb/drivers/" + driver).c_str(), (root + "/" + dir + "/driver").c_str()), 0);
}

void SysfsFixture::tty(const std::string& name, const std::string& device_dir, const std::string& type)
{
    std::string own = device_dir + "/tty/" + name;
    // Written first because it also creates the tty's folder, in which the `device` link is made
    // below.
    file(own + "/dev", tty_numbers(name));
    if (!type.empty())
        file(own + "/type", type);
    std::string device_name = device_dir.substr(device_dir.rfind('/') + 1);
    // From <device>/tty/<name>, three steps up reach the folder that holds the device, and its
    // name leads back down into it.
    ASSERT_EQ(symlink(("../../../" + device_name).c_str(), (root + "/" + own + "/device").c_str()), 0);
    std::error_code ec;
    std::filesystem::create_directories(root + "/class/tty", ec);
    ASSERT_FALSE(ec) << root;
    // A name can be added once per tree: the second symlink() would find the entry taken and fail
    // the test.
    ASSERT_EQ(symlink(("../../" + own).c_str(), (root + "/class/tty/" + name).c_str()), 0);
}

} // namespace testsupport
