// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The port scan, without a display: a folder of links stands in for /dev.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/command_line.h"
#include "platform/platform.h"
#include "radio/messages.h"
#include "radio/port_scan.h"
#include "radio/ubitx_comm.h"
#include "tests/support/held_port.h"
#include "tests/support/open_count.h"
#include "tests/support/pty.h"
#include "tests/support/sysfs_fixture.h"
#include "tests/support/temp_dir.h"

using testsupport::OpenCount;
using testsupport::Pty;
using testsupport::SysfsFixture;

namespace {

// A device as the system describes it: a port of the computer itself, and a USB adapter.
platform::PortDevice built_in()
{
    // Only the kind is set. A port of the computer itself has no vendor or product ids to compare,
    // so the text members keep the defaults of PortDevice.
    platform::PortDevice d;
    d.kind = platform::PortDevice::BuiltIn;
    return d;
}
platform::PortDevice usb(const char* name, const char* vendor, const char* product)
{
    // The ids stay text, as the leading zero of "0043" matters: they are printed as they stand, so
    // "1a86" and "7523" end up as "(1a86:7523)".
    platform::PortDevice d;
    d.kind = platform::PortDevice::Usb;
    d.name = name;
    d.vendor = vendor;
    d.product = product;
    return d;
}

// What the port list and the port window say of the device behind `device`.
std::string description_of(const std::string& device, const std::string& sysroot)
{
    // Joins the lookup in the tree under sysroot with the wording, so a table row can compare one
    // string. An empty result means that nothing is known of the device.
    return port_description(platform::serial_port_device(device, sysroot));
}

// gtest builds a new fixture object for each test, so the links one test makes are not left in the
// members another one uses.
class PortScan : public ::testing::Test {
protected:

    // symlink() stores the target as text and does not ask whether it exists, which is how an
    // unplugged port is made. It fails on a name already taken, so a test can link a name once. A
    // failed ASSERT here leaves this helper only; the calling test carries on and is marked as
    // failed.
    void link(const std::string& name, const std::string& target)
    {
        ASSERT_EQ(symlink(target.c_str(), (dev + "/" + name).c_str()), 0);
    }

    // The ports both listings meet, beside the standard device tree: ttyUSB0 free (the tree's
    // CH340), ttyACM0 (its Arduino) for a holder to open, ttyS0 a plain file, ttyUSB9 unplugged.
    void usual_ports(const Pty& free_port, const Pty& held_port)
    {
        // The file lies in the folder that gets scanned. Its name is not a serial port's, so it
        // adds no entry of its own and shows up only through the ttyS0 link.
        const std::string plain = dev + "/.plain";
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before anything links to it.
        std::ofstream(plain) << "x";
        link("ttyUSB0", free_port.path());
        link("ttyACM0", held_port.path());
        link("ttyS0", plain);
        link("ttyUSB9", "/nonexistent/pts");
    }

    // Must stay above dev: members are initialised in the order they are declared, and dev is read
    // from folder.path.
    testsupport::TempDir folder{"zorv-scan"};
    const std::string dev = folder.path;
};

// Seven names go in and two come out. Each of the other five breaks one condition: free to use,
// named like a serial port, a device node, a terminal, present.
TEST_F(PortScan, ListsTheSerialPortsThatCanBeOpenedNow)
{
    Pty usb, acm, held, other;
    std::string plain = dev + "/.plain", fifo = dev + "/.fifo";
    std::ofstream(plain) << "x";
    // Opening a FIFO can block until its other end is opened too, so a scan that opened what it
    // finds could hang on this one instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    link("ttyUSB0", usb.path());
    link("ttyACM3", acm.path());
    link("rfcomm0", held.path());        // in use by another device
    link("console9", other.path());      // not a serial port's name
    link("ttyS5", plain);                // not a device
    link("ttyAMA0", fifo);
    link("ttyUSB9", "/nonexistent/pts"); // unplugged
    // The holder has to be in place before the first scan, since it is the reason rfcomm0 is left
    // out there. The ASSERT after it makes sure the port is really held, so that the absence has
    // the cause the test means.
    testsupport::HeldElsewhere holder(held.path());
    ASSERT_TRUE(holder.held());

    // Nothing is opened to find them: an open would restart an Arduino-type board.
    OpenCount opens({usb.path(), acm.path(), held.path(), other.path()});
    // Compares the order as well: ttyACM3 comes first although ttyUSB0 was linked before it.
    EXPECT_EQ(scan_serial_ports(dev), (std::vector<std::string>{dev + "/ttyACM3", dev + "/ttyUSB0"}));
    EXPECT_EQ(opens.count(), 0);

    holder.release();
    // The three are rfcomm0, ttyACM3 and ttyUSB0. The same folder gives a new answer, so the state
    // of a port is asked again at each scan.
    EXPECT_EQ(scan_serial_ports(dev).size(), 3u) << "a port let go is found by the next scan";
    EXPECT_EQ(opens.count(), 0);

    // The port this program's own session holds stays listed.
    Cserial ours(held.path());
    ASSERT_TRUE(ours.OpenPort());
    // The third argument names the port that this program has open itself. With it, rfcomm0 counts
    // as usable beside the two free ports, although the session opened above still holds it.
    EXPECT_EQ(usable_ports(list_serial_ports(dev, "", dev + "/rfcomm0")).size(), 3u);
    // Index 2 is held.path(), the third path given to OpenCount. One open there and one in total
    // means that the session made the only open and the listing after it added none.
    EXPECT_EQ(opens.count(2), 1) << "the count sees an open: ours";
    EXPECT_EQ(opens.count(), 1);
}

// Names are compared character by character. "ttyS1" is the start of "ttyS10" and so precedes it,
// and "ttyS10" precedes "ttyS2" because '1' sorts before '2' at the fifth character.
TEST_F(PortScan, TextOrderNotNumericOrder)
{
    Pty p1, p2, p3, p10;
    link("ttyS1", p1.path());
    link("ttyS10", p10.path());
    link("ttyS2", p2.path());
    link("ttyS3", p3.path());
    EXPECT_EQ(scan_serial_ports(dev),
              (std::vector<std::string>{dev + "/ttyS1", dev + "/ttyS10", dev + "/ttyS2", dev + "/ttyS3"}));
}

TEST_F(PortScan, NothingToFind)
{
    EXPECT_TRUE(scan_serial_ports(dev).empty());
    // A folder that does not exist gives an empty list just as an empty folder does. An exception
    // from the directory walk would fail the test.
    EXPECT_TRUE(scan_serial_ports(dev + "/missing").empty());
}

TEST_F(PortScan, DescriptionsComeFromTheDeviceTree)
{
    // The tree sits inside the scanned folder under a dotted name, which is not a serial port's
    // name, so the listings pass over it.
    std::string sys = dev + "/.sys";
    SysfsFixture tree(sys);
    struct Case {
        const char* device;
        const char* description;
        // True for the USB and Bluetooth rows. False covers both a built-in port and one nothing
        // is known about, so it does not mean that the port is absent; serial_port_absent answers
        // that.
        bool plugged_in;
    };
    // No links are made for these names: the answers rest on the name and the tree, not on a node
    // in /dev. The USB rows cover the shapes of the text: vendor and product, one of the two, or
    // neither, where a general phrase precedes the bare ids.
    const Case cases[] = {
        {"/dev/ttyUSB0", "QinHeng Electronics USB Serial (1a86:7523)", true},
        {"/dev/ttyACM0", "Arduino (www.arduino.cc) Arduino Uno (2341:0043)", true},
        {"/dev/ttyUSB1", "FTDI (0403:6001)", true},
        {"/dev/ttyUSB2", "USB serial adapter 0403:6015", true},
        {"/dev/ttyACM1", "USB Single Serial (1a86:55d4)", true},
        {"/dev/ttyS0", "built-in serial port", false},
        {"/dev/ttyAMA0", "built-in serial port", false},
        {"/dev/ttyS4", "", false}, // no UART in that slot
        {"/dev/rfcomm0", "Bluetooth serial port", true},
        {"/dev/ttyUSB7", "", false}, // nothing known about it
        {"/dev/pts/3", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(description_of(c.device, sys), c.description) << c.device;
        EXPECT_EQ(platform::serial_port_plugged_in(c.device, sys), c.plugged_in) << c.device;
        // Only ttyS4 counts as absent, because the tree has the slot and shows no UART in it.
        // ttyUSB7 is unknown to the tree, and that alone is no proof of absence.
        EXPECT_EQ(platform::serial_port_absent(c.device, sys), std::string(c.device) == "/dev/ttyS4") << c.device;
    }
    // Without a tree the description is empty, and the lookup does not fail.
    EXPECT_EQ(description_of("/dev/ttyUSB0", dev + "/no-such-tree"), "");
}

TEST_F(PortScan, OnARaspberryPiTheBoardsOwnPortsAreNamedFromItsDeviceTree)
{
    std::string sys = dev + "/.sys";
    // The same names get other answers on this board: ttyACM0, an Arduino in the standard tree,
    // has no description here.
    SysfsFixture tree(sys, SysfsFixture::Board::RaspberryPi);
    const std::string serial0 = "the board's own serial port (serial0)";
    const std::string usb = "QinHeng Electronics USB Serial (1a86:7523)";
    struct Case {
        const char* device;
        std::string description;
        bool plugged_in;
    };
    const Case cases[] = {
        {"/dev/ttyS0", serial0, false},
        {"/dev/ttyAMA0", "the board's own serial port (serial1, wired to its Bluetooth)", false},
        {"/dev/ttyUSB0", usb, true}, // below a USB controller that the device tree declares
        {"/dev/ttyACM0", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(description_of(c.device, sys), c.description) << c.device;
        EXPECT_EQ(platform::serial_port_plugged_in(c.device, sys), c.plugged_in) << c.device;
    }

    // What --list-ports prints, and what the port window says of a pick, on the Pi.
    Pty s0, ama0, radio;
    // The links lie in the test's folder while the rows above use /dev, yet both get the same
    // descriptions: the tree is searched by the last part of the path.
    link("ttyS0", s0.path());
    link("ttyAMA0", ama0.path());
    link("ttyUSB0", radio.path());
    std::ostringstream out, err;
    EXPECT_EQ(list_ports(out, err, dev, sys), 0);
    EXPECT_EQ(out.str(), dev + "/ttyAMA0\tthe board's own serial port (serial1, wired to its Bluetooth)\n" + dev +
                             "/ttyS0\t" + serial0 + "\n" + dev + "/ttyUSB0\t" + usb + "\n");
    EXPECT_EQ(err.str(), "");
    // A default Failure stands for a session without trouble, so the window describes the chosen
    // port.
    EXPECT_EQ(port_window_text(list_serial_ports(dev, sys), dev + "/ttyS0", Failure{}),
              dev + "/ttyS0: " + serial0);

    // Bluetooth moved off the UART (dtoverlay=disable-bt), and a tree without aliases.
    std::ofstream(sys + "/firmware/devicetree/base/soc/serial@7e201000/bluetooth/status", std::ios::binary)
        << "disabled" << '\0';
    // Device tree strings end in a NUL byte, hence the one written after "disabled". The Bluetooth
    // remark goes while serial1 stays, as that name comes from the aliases. The changed answer
    // also shows that the tree is read anew at each call.
    EXPECT_EQ(description_of("/dev/ttyAMA0", sys), "the board's own serial port (serial1)");
    // The count of removed entries must be above zero, which proves that the aliases were there;
    // otherwise the next check could pass without testing their loss. This has to follow the
    // checks that expect serial0 and serial1.
    ASSERT_GT(std::filesystem::remove_all(sys + "/firmware/devicetree/base/aliases"), 0u);
    // The port is still known as the board's own; only the name in brackets depends on the
    // aliases.
    EXPECT_EQ(description_of("/dev/ttyS0", sys), "the board's own serial port");
}

TEST_F(PortScan, TheListTellsWhyAPortCannotBeUsedAndWhatItIs)
{
    std::string sys = dev + "/.sys";
    SysfsFixture tree(sys);
    Pty free_port, held_port, empty_slot;
    usual_ports(free_port, held_port);
    link("ttyS4", empty_slot.path()); // opens, but the device tree says no UART is there
    // Stays in scope to the end of the test, so ttyACM0 is still held when the list is made and
    // its holder is looked up.
    testsupport::HeldElsewhere holder(held_port.path());
    ASSERT_TRUE(holder.held());

    using comport::OpenError;
    std::vector<PortFound> found = list_serial_ports(dev, sys);
    // An ASSERT, because the loop below runs to found.size() and uses the same index for the five
    // rows of expected: a longer list would read past the array.
    ASSERT_EQ(found.size(), 5u);
    struct Expect {
        std::string name;
        OpenError state;
        std::string description;
    };
    // The rows are in the text order of the names, since they are matched by position. Unlike
    // scan_serial_ports, this list keeps the ports that cannot be used, each with its reason.
    const Expect expected[] = {
        {dev + "/ttyACM0", OpenError::Busy, "Arduino (www.arduino.cc) Arduino Uno (2341:0043)"},
        {dev + "/ttyS0", OpenError::NotAPort, "built-in serial port"},
        {dev + "/ttyS4", OpenError::Missing, ""},
        {dev + "/ttyUSB0", OpenError::Ok, "QinHeng Electronics USB Serial (1a86:7523)"},
        {dev + "/ttyUSB9", OpenError::Missing, ""},
    };
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].name, expected[i].name);
        EXPECT_EQ(found[i].state, expected[i].state) << found[i].name;
        EXPECT_EQ(port_description(found[i].device), expected[i].description) << found[i].name;
    }
    EXPECT_EQ(found[0].holders.size(), 1u) << "its holder named, from the system's record of locks";
}

TEST_F(PortScan, AccessAdviceNamesTheGroupThatOwnsThePort)
{
    struct Case {
        const char* name;
        gid_t group; // the node's group; (gid_t)-1 for no node at all
        const char* joins;
    };
    // The function gets only the path, so the name is found from the node's group number in the
    // group database of the machine. The numbers are Debian's: 20 is dialout, 10 is uucp, 5 is tty
    // and 0 is root.
    const Case cases[] = {
        {"ttyUSB0", 20, "dialout"}, // Debian's udev rules
        {"ttyUSB1", 10, "uucp"},    // another system's choice
        {"ttyUSB2", 0, "dialout"},  // never root's group
        {"ttyUSB4", 5, "dialout"},  // nor tty, a pseudo-terminal's
        {"ttyUSB3", static_cast<gid_t>(-1), "dialout"},
    };
    for (const Case& c : cases) {
        std::string node = dev + "/" + c.name;
        if (c.group != static_cast<gid_t>(-1)) {
            // An empty plain file is enough here, as the group of the node is what counts and not
            // its type.
            std::ofstream(node) << "";
            // Giving a file to an arbitrary group needs root. The ASSERT ends the test at once if
            // that is refused, since the expected name would then rest on the wrong group.
            ASSERT_EQ(chown(node.c_str(), 0, c.group), 0) << "tests run as root";
        }
        const std::string g = c.joins;
        EXPECT_EQ(platform::serial_port_group(node), g) << c.name;
        EXPECT_EQ(open_error_text(comport::OpenError::Denied, node),
                  "Permission denied for " + node + ": add your user to the " + g + " group (sudo adduser $USER " + g +
                      "), then log in again.")
            << c.name;
    }
}

// What the port window says, from what the start-up scan found and how the chosen port fared.
TEST_F(PortScan, PortWindowExplainsTheChosenPortAndWhatHidesTheRadio)
{
    using comport::OpenError;
    const std::string s0 = dev + "/ttyS0", usb0 = dev + "/ttyUSB0", usb1 = dev + "/ttyUSB1", acm0 = dev + "/ttyACM0";
    const platform::PortDevice qinheng = usb("QinHeng Electronics USB Serial", "1a86", "7523");
    // The last member is true for the USB ports and false for the built-in and the unknown ones,
    // the same split that serial_port_plugged_in makes in the device tables above.
    const PortFound builtin_free{s0, OpenError::Ok, built_in(), false};
    const PortFound builtin_denied{s0, OpenError::Denied, built_in(), false};
    const PortFound radio_free{usb0, OpenError::Ok, qinheng, true};
    const PortFound radio_denied{usb0, OpenError::Denied, qinheng, true};
    const PortFound radio_busy{usb0, OpenError::Busy, qinheng, true};
    // Nothing is known of this device and it does not count as plugged in. Listed before
    // radio_denied it still loses to it, so the sentence about permission is not simply given to
    // the first denied port.
    const PortFound other_denied{usb1, OpenError::Denied, {}, false};
    const PortFound arduino_free{acm0, OpenError::Ok, usb("Arduino Uno", "2341", "0043"), true};
    // A slot without a UART must not count as a port: a list with nothing else in it gives the
    // same text as an empty list.
    const PortFound empty_slot{dev + "/ttyS4", OpenError::Missing, {}, false};

    const std::string denied = "Permission denied for " + usb0 +
                               ": add your user to the dialout group (sudo adduser $USER dialout), then log in again.";
    const std::string busy = usb0 + " is in use by another program: close that program, then try again.";
    const std::string nothing = "No serial ports found. Is the radio plugged in and switched on?";
    const std::string pick = "Pick the radio's port from the list.";
    struct Case {
        const char* what;
        std::vector<PortFound> found;
        std::string chosen;
        OpenError chosen_error;
        std::string text;
    };
    // Together the rows fix which message wins. A denied port comes before a busy one, and both
    // come before the hint to pick a port. A denied radio also outweighs a chosen port that works:
    // with acm0 chosen and fine, the text is still about usb0. For a missing chosen port the text
    // depends on what else was found: nothing, a free port or a denied one.
    const Case cases[] = {
        {"chosen port described", {builtin_free, radio_free}, usb0, OpenError::Ok,
         usb0 + ": QinHeng Electronics USB Serial (1a86:7523)"},
        {"chosen port the system says nothing about", {}, "/dev/pts/7", OpenError::Ok, ""},
        {"first run, radio denied, the computer's own port denied too", {builtin_denied, empty_slot, radio_denied},
         "NONE", OpenError::Ok, denied},
        {"the port named in the permission sentence is a plugged-in one", {other_denied, radio_denied}, "NONE",
         OpenError::Ok, denied},
        {"chosen port denied", {radio_denied}, usb0, OpenError::Denied, denied},
        {"chosen port works, the radio's is denied", {arduino_free, radio_denied}, acm0, OpenError::Ok, denied},
        {"another program holds the radio", {builtin_free, radio_busy}, "NONE", OpenError::Ok, busy},
        {"another program took the chosen port after the scan", {radio_free}, usb0, OpenError::Busy, busy},
        {"permission comes before a held port", {radio_busy, other_denied}, "NONE", OpenError::Ok,
         "Permission denied for " + usb1 +
             ": add your user to the dialout group (sudo adduser $USER dialout), then log in again."},
        {"nothing at all", {}, "NONE", OpenError::Ok, nothing},
        {"only an empty UART slot", {empty_slot}, "NONE", OpenError::Ok, nothing},
        {"saved port gone and nothing else", {empty_slot}, usb0, OpenError::Missing, nothing},
        {"saved port gone, others there", {builtin_free}, usb0, OpenError::Missing,
         usb0 + " is not there: plug in the radio's USB cable, or choose another port."},
        {"saved port gone, the radio is back under a name we may not open", {radio_denied}, usb1,
         OpenError::Missing, denied},
        {"ports to pick from", {builtin_free, radio_free}, "NONE", OpenError::Ok, pick},
        {"NONE chosen after a failed port: its reason is stale", {radio_free}, "NONE", OpenError::Denied, pick},
        {"saved name is no serial port", {radio_free}, dev + "/.plain", OpenError::NotAPort,
         dev + "/.plain is not a serial port: choose the radio's serial port instead."},
    };
    for (const Case& c : cases) {
        Failure session; // how the session fared with the chosen port
        // A Failure is filled in only for a real error; otherwise it keeps its defaults. In the
        // row with NONE and Denied the window gets a failure and must still ask for a pick.
        if (c.chosen_error != OpenError::Ok)
            session = Failure{Cause::CannotOpen, c.chosen, c.chosen_error, 0, {}};
        EXPECT_EQ(port_window_text(c.found, c.chosen, session), c.text) << c.what;
    }
}

TEST_F(PortScan, ListPortsGivesTheOpenableOnesWithTheirDevicesAndSaysWhyOthersAreNot)
{
    std::string sys = dev + "/.sys";
    SysfsFixture tree(sys);
    Pty described, plain_pty, held_port;
    usual_ports(described, held_port);
    link("ttyUSB5", plain_pty.path()); // nothing known about it
    testsupport::HeldElsewhere holder(held_port.path());
    ASSERT_TRUE(holder.held());
    // Built by hand from the process that holds the port, so that the expected sentence names the
    // same holder the listing has to find by itself.
    const std::vector<platform::PortHolder> by = {{holder.pid(), holder.name(), true}};

    std::ostringstream out, err;
    // Returns 0 although one port is busy. The two calls further down, which find no usable port,
    // return 0 as well, so the result does not tell whether a port was found.
    EXPECT_EQ(list_ports(out, err, dev, sys), 0);
    // A description follows the name after a tab. ttyUSB5 has none, so its line ends right after
    // the name, without a tab.
    EXPECT_EQ(out.str(), dev + "/ttyUSB0\tQinHeng Electronics USB Serial (1a86:7523)\n" + dev + "/ttyUSB5\n");
    EXPECT_EQ(err.str(), "zorvsetime: " + open_error_text(comport::OpenError::Busy, dev + "/ttyACM0", 0, by) + "\n")
        << "a missing port, or something that is no port, is left out without a word";

    std::ostringstream none_out, none_err;
    EXPECT_EQ(list_ports(none_out, none_err, dev + "/missing", sys), 0);
    EXPECT_EQ(none_out.str(), "");
    EXPECT_EQ(none_err.str(), "zorvsetime: no serial port can be opened now: plug in the radio's USB cable.\n");

    // Only a port that is there but held: the last line agrees with the one before it.
    testsupport::TempDir only("zorv-dev");
    // A second link to the terminal that is already held. Its state belongs to the target, so the
    // port is busy under this path too, and no second holder is needed.
    ASSERT_EQ(symlink(held_port.path().c_str(), (only.path + "/ttyACM0").c_str()), 0);
    std::ostringstream held_out, held_err;
    EXPECT_EQ(list_ports(held_out, held_err, only.path, sys), 0);
    EXPECT_EQ(held_out.str(), "");
    EXPECT_EQ(held_err.str(), "zorvsetime: " + open_error_text(comport::OpenError::Busy, only.path + "/ttyACM0", 0, by) +
                                  "\nzorvsetime: none of the serial ports found can be opened now: the lines above "
                                  "say why.\n");
}

} // namespace

namespace {

// A USB serial adapter with no port says why: a program holds it through usbfs (brltty), or
// no driver is bound. Adapters with their port, and USB devices that are no serial adapter,
// say nothing.
TEST_F(PortScan, AnAdapterWithoutAPortIsExplained)
{
    // This local name hides the helper function usb() for the rest of the test; here it is the
    // path of a USB bus below the tree's root.
    const std::string sys = dev + "/.sys", usb = SysfsFixture::usb_bus;
    SysfsFixture tree(sys);
    // Four devices are added to those of the standard tree. The three without a port that count as
    // serial adapters, 1-6, 1-7 and 1-9, must be reported, and 1-8 must not.
    tree.usb_device(usb + "/1-6", "1a86", "7523", "QinHeng Electronics", "USB Serial");
    tree.usb_interface(usb + "/1-6/1-6:1.0", "usbfs");
    tree.usb_device(usb + "/1-7", "10c4", "ea60", "Silicon Labs", "CP2102 USB to UART Bridge Controller");
    tree.usb_interface(usb + "/1-7/1-7:1.0", "");
    tree.usb_device(usb + "/1-8", "046d", "c52b", "Logitech", "USB Receiver"); // no serial adapter
    tree.usb_interface(usb + "/1-8/1-8:1.0", "");
    tree.usb_device(usb + "/1-9", "2e8a", "000a", "", "Pico"); // a modem-class (CDC ACM) device
    tree.usb_interface(usb + "/1-9/1-9:1.0", "");
    // Class 02 with subclass 02 is how USB marks a CDC ACM interface, kept as hexadecimal text in
    // sysfs. It is written after usb_interface because a stream creates a file but not the folder
    // around it.
    std::ofstream(sys + "/" + usb + "/1-9/1-9:1.0/bInterfaceClass") << "02\n";
    std::ofstream(sys + "/" + usb + "/1-9/1-9:1.0/bInterfaceSubClass") << "02\n";

    using A = platform::AdapterWithoutPort;
    const std::vector<A> found = platform::serial_adapters_without_port(sys);
    // The adapters of the standard tree have their ports and add nothing to the three. The ASSERT
    // protects the fixed indexes used below, which follow the bus order 1-6, 1-7, 1-9.
    ASSERT_EQ(found.size(), 3u);
    const std::string held = "QinHeng Electronics USB Serial (1a86:7523) is plugged in but has no serial port: a "
                             "program holds it through usbfs, most often the braille service brltty (Ubuntu 22.04's "
                             "takes CH340 adapters); remove it with sudo apt remove brltty, or stop it with sudo "
                             "systemctl mask brltty-udev.service brltty.service, then plug the radio in again.";
    const std::string unbound = "Silicon Labs CP2102 USB to UART Bridge Controller (10c4:ea60) is plugged in but has "
                                "no serial port: no driver is bound to it; load one with sudo modprobe cp210x, then "
                                "plug the radio in again.";
    EXPECT_EQ(adapter_without_port_text(found[0]), held);
    EXPECT_EQ(adapter_without_port_text(found[1]), unbound);
    EXPECT_EQ(found[2].why, A::NoDriver);
    EXPECT_EQ(found[2].module, "cdc_acm");

    // --list-ports and the port window say it too; the window puts it before a lost port.
    Pty other;
    link("ttyS0", other.path());
    std::ostringstream out, err;
    EXPECT_EQ(list_ports(out, err, dev, sys), 0);
    EXPECT_EQ(out.str(), dev + "/ttyS0\tbuilt-in serial port\n");
    // 12 is the length of "zorvsetime: " and the 1 is for the line end. Only the first line is
    // compared, because the other adapters have lines of their own after it.
    EXPECT_EQ(err.str().substr(0, 12 + held.size() + 1), "zorvsetime: " + held + "\n");
    // The window text below is made from this result and not from the tree, so the list has to
    // carry the adapters without a port too. usable_ports must leave them out, as there is nothing
    // to open.
    const std::vector<PortFound> scan = list_serial_ports(dev, sys);
    EXPECT_EQ(usable_ports(scan), std::vector<std::string>{dev + "/ttyS0"});
    const Failure lost{Cause::CannotOpen, dev + "/ttyUSB0", comport::OpenError::Missing, 0, {}};
    // ttyS0 is free, yet the adapter's text is shown in both rounds: it comes before the hint to
    // pick a port as well as before the report of a missing one.
    for (const std::string& chosen : {std::string("NONE"), dev + "/ttyUSB0"})
        EXPECT_EQ(port_window_text(scan, chosen, chosen == "NONE" ? Failure{} : lost), held) << chosen;
    EXPECT_TRUE(platform::serial_adapters_without_port(dev + "/no-such-tree").empty());

    // No port at all: the adapters say why, and nothing asks to plug in what is plugged in.
    std::ostringstream none_out, none_err;
    EXPECT_EQ(list_ports(none_out, none_err, dev + "/missing", sys), 0);
    EXPECT_EQ(none_out.str(), "");
    EXPECT_EQ(none_err.str().find("plug in the radio's USB cable"), std::string::npos) << none_err.str();
    // Position 0 means that the output begins with this sentence, with no general remark before
    // it.
    EXPECT_EQ(none_err.str().find("zorvsetime: " + held), 0u);
}

// The name a pick is saved under: the by-id link when no other adapter claims it, else the
// by-path link, else the kernel name; and what a saved name stands for now.
TEST_F(PortScan, AStableNameFollowsTheAdapter)
{
    const std::string sys = dev + "/.sys", udev = dev + "/.udev";
    SysfsFixture tree(sys);
    // symlink() does not create parent folders, so both must exist before the links are made.
    std::filesystem::create_directories(dev + "/serial/by-id");
    std::filesystem::create_directories(dev + "/serial/by-path");
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyACM0"})
        std::ofstream(dev + "/" + name) << "";
    const std::string ftdi = "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const std::string ch340 = "serial/by-id/usb-1a86_USB_Serial-if00-port0"; // two adapters, no serial number
    const std::string path0 = "serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";
    const std::string path2 = "serial/by-path/pci-0000:00:14.0-usb-0:4:1.0-port0";
    // The record lists the links that udev claims for a device, apart from the links that exist in
    // the folder. Comparing the records is what shows that a by-id name is shared.
    tree.udev_record(udev, "ttyUSB1", {{"ID_SERIAL_SHORT", "A50285BI"}}, {ftdi});
    // This record and that of ttyUSB2 both claim the ch340 name, while a folder can hold that link
    // once. It points to ttyUSB2 below, so for ttyUSB0 the name would lead to the other adapter.
    tree.udev_record(udev, "ttyUSB0", {}, {ch340, path0});
    tree.udev_record(udev, "ttyUSB2", {}, {ch340, path2});
    // The target is relative to the folder of the link: two levels up from serial/by-id is dev.
    ASSERT_EQ(symlink("../../ttyUSB1", (dev + "/" + ftdi).c_str()), 0);
    ASSERT_EQ(symlink("../../ttyUSB2", (dev + "/" + ch340).c_str()), 0); // the last one plugged in has it
    ASSERT_EQ(symlink("../../ttyUSB0", (dev + "/" + path0).c_str()), 0);
    ASSERT_EQ(symlink("../../ttyUSB2", (dev + "/" + path2).c_str()), 0);

    struct Case {
        std::string picked, saved;
    };
    const Case cases[] = {
        {dev + "/ttyUSB1", dev + "/" + ftdi},  // by its serial number
        {dev + "/ttyUSB0", dev + "/" + path0}, // the shared by-id name is the other one's now
        {dev + "/ttyUSB2", dev + "/" + path2}, // it has the shared name, but may lose it
        {dev + "/ttyACM0", dev + "/ttyACM0"},  // udev keeps no record of it
    };
    // Checks the way there and back: the saved name must lead to the port that was picked. For
    // ttyUSB0 that is path0 and back to ttyUSB0, where the shared by-id name would have given
    // ttyUSB2.
    for (const Case& c : cases) {
        EXPECT_EQ(platform::stable_port_name(c.picked, dev, sys, udev), c.saved) << c.picked;
        EXPECT_EQ(platform::port_behind_name(c.saved), c.picked) << c.saved;
    }
    EXPECT_EQ(platform::stable_port_name(dev + "/ttyUSB1", dev, sys, ""), dev + "/ttyUSB1") << "without udev";
    const std::string gone = dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_GONE-if00-port0";
    EXPECT_EQ(platform::port_behind_name(gone), gone) << "a link to nothing is not there, like any missing port";
    // A plain kernel name comes back unchanged, whether or not the machine running the test has
    // such a port.
    EXPECT_EQ(platform::port_behind_name("/dev/ttyUSB0"), "/dev/ttyUSB0") << "settings of earlier versions";
}

} // namespace
