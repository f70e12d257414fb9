// The port scan, without a display: a folder of links stands in for /dev.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "app/command_line.h"
#include "app/ubitx_comm.h"
#include "platform/platform.h"
#include "tests/support/pty.h"

using testsupport::Pty;

namespace {

class PortScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zorv-scan-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dev = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dev + "'").c_str()); }

    void link(const std::string& name, const std::string& target)
    {
        ASSERT_EQ(symlink(target.c_str(), (dev + "/" + name).c_str()), 0);
    }

    std::string dev;
};

TEST_F(PortScan, ListsTheSerialPortsThatCanBeOpenedNow)
{
    Pty usb, acm, held, other;
    std::string plain = dev + "/.plain", fifo = dev + "/.fifo";
    std::ofstream(plain) << "x";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    link("ttyUSB0", usb.path());
    link("ttyACM3", acm.path());
    link("rfcomm0", held.path());        // in use by another device
    link("console9", other.path());      // not a serial port's name
    link("ttyS5", plain);                // not a device
    link("ttyAMA0", fifo);
    link("ttyUSB9", "/nonexistent/pts"); // unplugged
    Cserial holder(held.path());
    ASSERT_TRUE(holder.OpenPort());

    EXPECT_EQ(scan_serial_ports(dev), (std::vector<std::string>{dev + "/ttyACM3", dev + "/ttyUSB0"}));
    EXPECT_TRUE(holder.IsOpen());
    Cserial probe;
    EXPECT_TRUE(probe.CheckPort(usb.path())) << "probed ports are left free";

    holder.ClosePort();
    EXPECT_EQ(scan_serial_ports(dev).size(), 3u) << "a port let go is found by the next scan";
}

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
    EXPECT_TRUE(scan_serial_ports(dev + "/missing").empty());
}

// A device tree of the shape Linux gives sysfs, for the ports these tests name.
class SysfsFixture {
public:
    explicit SysfsFixture(const std::string& root) : root(root)
    {
        const std::string usb = "devices/pci0000:00/0000:00:14.0/usb1";
        file(usb + "/idVendor", "1d6b"); // the root hub: never the answer for a port below a device
        file(usb + "/product", "xHCI Host Controller");
        usb_device(usb + "/1-1", "1a86", "7523", "", "USB Serial");
        tty("ttyUSB0", usb + "/1-1/1-1:1.0/ttyUSB0");
        usb_device(usb + "/1-2", "2341", "0043", "Arduino (www.arduino.cc)", "Arduino Uno");
        tty("ttyACM0", usb + "/1-2/1-2:1.0/tty/ttyACM0");
        usb_device(usb + "/1-3", "0403", "6001", "FTDI", "");
        tty("ttyUSB1", usb + "/1-3/1-3:1.0/ttyUSB1");
        usb_device(usb + "/1-4", "0403", "6015", "", "");
        tty("ttyUSB2", usb + "/1-4/1-4:1.0/ttyUSB2");
        file("devices/pnp0/00:01/00:01:0/00:01:0.0/uevent", "DEVTYPE=port");
        tty("ttyS0", "devices/pnp0/00:01/00:01:0/00:01:0.0");
    }

private:
    void file(const std::string& rel, const std::string& text)
    {
        std::string path = root + "/" + rel;
        ASSERT_EQ(std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()), 0);
        std::ofstream(path) << text << "\n";
    }
    void usb_device(const std::string& dir, const std::string& vendor, const std::string& product_id,
                    const std::string& maker, const std::string& product)
    {
        file(dir + "/idVendor", vendor);
        file(dir + "/idProduct", product_id);
        if (!maker.empty())
            file(dir + "/manufacturer", maker);
        if (!product.empty())
            file(dir + "/product", product);
    }
    void tty(const std::string& name, const std::string& device_dir)
    {
        std::string cls = root + "/class/tty/" + name;
        ASSERT_EQ(std::system(("mkdir -p '" + cls + "' '" + root + "/" + device_dir + "'").c_str()), 0);
        ASSERT_EQ(symlink(("../../../" + device_dir).c_str(), (cls + "/device").c_str()), 0);
    }

    std::string root;
};

TEST_F(PortScan, DescriptionsComeFromTheDeviceTree)
{
    std::string sys = dev + "/.sys";
    SysfsFixture tree(sys);
    struct Case {
        const char* device;
        const char* description;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", "USB Serial (1a86:7523)"},
        {"/dev/ttyACM0", "Arduino (www.arduino.cc) Arduino Uno (2341:0043)"},
        {"/dev/ttyUSB1", "FTDI (0403:6001)"},
        {"/dev/ttyUSB2", "USB serial adapter 0403:6015"},
        {"/dev/ttyS0", "built-in serial port"},
        {"/dev/rfcomm0", "Bluetooth serial port"},
        {"/dev/ttyUSB7", ""}, // nothing known about it
        {"/dev/pts/3", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::serial_port_description(c.device, sys), c.description) << c.device;
    EXPECT_EQ(platform::serial_port_description("/dev/ttyUSB0", dev + "/no-such-tree"), "");
}

TEST_F(PortScan, ProbingTellsWhyAPortCannotBeUsedAndWhatItIs)
{
    std::string sys = dev + "/.sys";
    SysfsFixture tree(sys);
    Pty free_port, held_port;
    std::string plain = dev + "/.plain";
    std::ofstream(plain) << "x";
    link("ttyUSB0", free_port.path());
    link("ttyACM0", held_port.path());
    link("ttyS0", plain);
    link("ttyUSB9", "/nonexistent/pts");
    Cserial holder(held_port.path());
    ASSERT_TRUE(holder.OpenPort());

    using comport::OpenError;
    std::vector<PortFound> found = probe_serial_ports(dev, sys);
    ASSERT_EQ(found.size(), 4u);
    struct Expect {
        std::string name;
        OpenError state;
        std::string description;
    };
    const Expect expected[] = {
        {dev + "/ttyACM0", OpenError::Busy, "Arduino (www.arduino.cc) Arduino Uno (2341:0043)"},
        {dev + "/ttyS0", OpenError::NotAPort, "built-in serial port"},
        {dev + "/ttyUSB0", OpenError::Ok, "USB Serial (1a86:7523)"},
        {dev + "/ttyUSB9", OpenError::Missing, ""},
    };
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].name, expected[i].name);
        EXPECT_EQ(found[i].state, expected[i].state) << found[i].name;
        EXPECT_EQ(found[i].description, expected[i].description) << found[i].name;
    }
    EXPECT_TRUE(holder.IsOpen()) << "the holder keeps its port";
}

TEST_F(PortScan, ListPortsGivesTheOpenableOnesWithTheirDevicesAndSaysWhyOthersAreNot)
{
    std::string sys = dev + "/.sys";
    SysfsFixture tree(sys);
    Pty described, plain_pty, held_port;
    std::string plain = dev + "/.plain";
    std::ofstream(plain) << "x";
    link("ttyUSB0", described.path());
    link("ttyUSB5", plain_pty.path()); // nothing known about it
    link("ttyACM0", held_port.path());
    link("ttyS0", plain);
    link("ttyUSB9", "/nonexistent/pts");
    Cserial holder(held_port.path());
    ASSERT_TRUE(holder.OpenPort());

    std::ostringstream out, err;
    EXPECT_EQ(list_ports(out, err, dev, sys), 0);
    EXPECT_EQ(out.str(), dev + "/ttyUSB0\tUSB Serial (1a86:7523)\n" + dev + "/ttyUSB5\n");
    EXPECT_EQ(err.str(), "zorvsetime: " + open_error_text(comport::OpenError::Busy, dev + "/ttyACM0") + "\n")
        << "a missing port, or something that is no port, is left out without a word";

    std::ostringstream none_out, none_err;
    EXPECT_EQ(list_ports(none_out, none_err, dev + "/missing", sys), 0);
    EXPECT_EQ(none_out.str(), "");
    EXPECT_EQ(none_err.str(), "zorvsetime: no serial port can be opened now: plug in the radio's USB cable.\n");
}

} // namespace
