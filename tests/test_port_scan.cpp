// The port scan, without a display: a folder of links stands in for /dev.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "app/ubitx_comm.h"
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

} // namespace
