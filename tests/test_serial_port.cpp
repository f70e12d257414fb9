// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Cserial on real pseudo-terminals: the far end of each pair plays the radio.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "serial/serial.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

using testsupport::Pty;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Lets bytes sent from the far end reach the port's input queue.
void settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Whether the port's exclusive-use flag is set, seen through a fresh descriptor.
bool exclusive_flag(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return true; // refused: still exclusive (when not root)
    int excl = 0;
    ioctl(fd, TIOCGEXCL, &excl);
    close(fd);
    return excl != 0;
}

// A device set up as the radio link sets it up.
struct RadioPort : Cserial {
    explicit RadioPort(const std::string& path) : Cserial(path)
    {
        Baud(38400);
        Stopbits(1);
    }
};

TEST(SerialPort, OpenWriteAndClose)
{
    Pty pty;
    Cserial dev(pty.path());
    EXPECT_FALSE(dev.IsOpen());
    dev.Baud(38400);
    dev.Stopbits(1);
    ASSERT_TRUE(dev.OpenPort());
    EXPECT_TRUE(dev.IsOpen());

    EXPECT_EQ(dev.WriteBuffer("L0000000000", 11), 11);
    EXPECT_EQ(dev.GetBytesWritten(), 11u);
    EXPECT_TRUE(dev.WriteByte('\0'));
    EXPECT_EQ(pty.read_quiet(), std::string("L0000000000\0", 12));

    pty.send("K");
    char c = 0;
    EXPECT_TRUE(dev.ReadByte(c));
    EXPECT_EQ(c, 'K');

    dev.ClosePort();
    EXPECT_FALSE(dev.IsOpen());
    dev.ClosePort(); // harmless twice
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_EQ(dev.WriteBuffer("x", 1), 0);
    EXPECT_EQ(dev.GetBytesWritten(), 1u); // the last write's count, untouched while closed
}

TEST(SerialPort, LineSettingsWhileOpenAndRestoredAtClose)
{
    Pty pty;
    // The port as some other program left it: cooked, echoing, two stop bits, 9600.
    int fd = open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios before;
    tcgetattr(fd, &before);
    before.c_lflag |= ICANON | ECHO;
    before.c_iflag |= IXON | ICRNL;
    before.c_cflag |= CSTOPB | CRTSCTS;
    cfsetspeed(&before, B9600);
    tcsetattr(fd, TCSANOW, &before);
    tcgetattr(fd, &before);

    RadioPort dev(pty.path());
    ASSERT_TRUE(dev.OpenPort());
    termios now;
    tcgetattr(fd, &now);
    EXPECT_EQ(cfgetospeed(&now), speed_t(B38400));
    EXPECT_EQ(now.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(now.c_cflag & PARENB);
    EXPECT_FALSE(now.c_cflag & CSTOPB) << "two stop bits reported, one asked: one";
    EXPECT_FALSE(now.c_cflag & CRTSCTS);
    EXPECT_EQ(now.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_FALSE(now.c_iflag & (IXON | IXOFF | ICRNL));
    EXPECT_FALSE(now.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(now.c_oflag & OPOST);

    dev.ClosePort();
    termios after;
    tcgetattr(fd, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), speed_t(B9600));
    close(fd);
}

TEST(SerialPort, OnePortReportingOneStopBitKeepsIt)
{
    Pty pty; // a fresh pty reports one stop bit
    Cserial dev(pty.path());
    dev.Stopbits(2);
    ASSERT_TRUE(dev.OpenPort());
    int fd = open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    termios t;
    tcgetattr(fd, &t);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    close(fd);
}

TEST(SerialPort, ReopenWithSameAndAnotherName)
{
    Pty a, b;
    RadioPort dev(a.path());
    ASSERT_TRUE(dev.OpenPort());
    ASSERT_TRUE(dev.OpenPort()) << "the same port again: released first, then reopened";
    dev.WriteBuffer("1", 1);
    EXPECT_EQ(a.read_quiet(), "1");

    dev.Device(b.path());
    ASSERT_TRUE(dev.OpenPort());
    EXPECT_TRUE(dev.CheckPort(a.path())) << "the first port is free again";
    dev.WriteBuffer("2", 1);
    EXPECT_EQ(b.read_quiet(), "2");
    EXPECT_EQ(a.read_quiet(50), "");

    dev.Device(a.path());
    ASSERT_TRUE(dev.OpenPort()) << "and back";
    EXPECT_TRUE(dev.CheckPort(b.path()));
}

TEST(SerialPort, ExclusiveAccess)
{
    Pty pty;
    RadioPort dev(pty.path());
    ASSERT_TRUE(dev.OpenPort());
    EXPECT_TRUE(exclusive_flag(pty.path()));

    // Held by this device: neither a probe nor a second device gets it, root or not.
    EXPECT_FALSE(dev.CheckPort(pty.path()));
    RadioPort other(pty.path());
    EXPECT_FALSE(other.OpenPort());
    EXPECT_EQ(other.LastOpenError(), comport::OpenError::Busy);
    EXPECT_FALSE(other.IsOpen());
    EXPECT_TRUE(dev.IsOpen());
    EXPECT_TRUE(exclusive_flag(pty.path())) << "a refused probe must not unlock the holder";

    // Released: no exclusive flag left behind, and the port is free.
    dev.ClosePort();
    EXPECT_FALSE(exclusive_flag(pty.path()));
    EXPECT_TRUE(dev.CheckPort(pty.path()));
    EXPECT_FALSE(exclusive_flag(pty.path())) << "the probe cleans up after itself";
    EXPECT_TRUE(other.OpenPort());
    EXPECT_EQ(other.LastOpenError(), comport::OpenError::Ok);
}

TEST(SerialPort, PortsHeldByOtherProgramsAreRefusedAndLeftAsTheyAre)
{
    Pty pty;
    RadioPort dev(pty.path());

    // A program that locks the port the cooperative way.
    int locker = open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(flock(locker, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(dev.CheckPort(pty.path()));
    EXPECT_FALSE(dev.OpenPort());
    EXPECT_EQ(dev.LastOpenError(), comport::OpenError::Busy);
    close(locker);
    EXPECT_TRUE(dev.CheckPort(pty.path()));

    // A program that only sets the exclusive-use flag.
    int holder = open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
    EXPECT_FALSE(dev.CheckPort(pty.path()));
    EXPECT_FALSE(dev.OpenPort());
    EXPECT_EQ(dev.LastOpenError(), comport::OpenError::Busy);
    int excl = 0;
    ioctl(holder, TIOCGEXCL, &excl);
    EXPECT_EQ(excl, 1) << "its flag is left alone";
    ioctl(holder, TIOCNXCL);
    close(holder);
}

TEST(SerialPort, SilentReadReturnsNothingAfterTheReadTimeout)
{
    Pty pty;
    RadioPort dev(pty.path());
    ASSERT_TRUE(dev.OpenPort());
    char buf[4];
    auto t0 = Clock::now();
    EXPECT_EQ(dev.ReadBuffer(buf, 1), 0);
    double took = ms_since(t0);
    EXPECT_GE(took, 45);
    EXPECT_LT(took, 1000);

    // Bytes that come in time are returned as soon as the count is complete.
    pty.send("ab");
    EXPECT_EQ(dev.ReadBuffer(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
}

TEST(SerialPort, FlushDropsReceivedBytesOnly)
{
    Pty pty;
    RadioPort dev(pty.path());
    ASSERT_TRUE(dev.OpenPort());
    pty.send("stale");
    settle();
    dev.WriteBuffer("out", 3);
    dev.FlushBuffer();
    char buf[8];
    EXPECT_EQ(dev.ReadBuffer(buf, 5), 0);
    EXPECT_EQ(pty.read_quiet(), "out");
}

TEST(SerialPort, WriteGivesUpAtItsTimeout)
{
    Pty pty; // nobody reads the far end: the line fills up
    RadioPort dev(pty.path());
    ASSERT_TRUE(dev.OpenPort());
    ASSERT_TRUE(dev.SetCommunicationTimeouts(0, 0, 50, 0, 200));
    std::string big(1 << 20, 'x');
    auto t0 = Clock::now();
    int n = dev.WriteBuffer(big.data(), int(big.size()));
    double took = ms_since(t0);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, int(big.size()));
    EXPECT_GE(took, 150);
    EXPECT_LT(took, 3000);
}

TEST(SerialPort, RadioUnpluggedWhileOpen)
{
    Pty pty;
    RadioPort dev(pty.path());
    ASSERT_TRUE(dev.OpenPort());
    char buf[2];
    EXPECT_EQ(dev.ReadBuffer(buf, 1), 0);
    EXPECT_FALSE(dev.ReadFailed()) << "a silent port only times out";
    // Asking whether the port is still there reads nothing: the byte waiting stays.
    pty.send("x");
    EXPECT_FALSE(dev.HungUp());
    EXPECT_EQ(dev.ReadBuffer(buf, 1), 1);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_FALSE(dev.HungUp()) << "a silent port is still there";
    pty.hang_up();
    EXPECT_TRUE(dev.HungUp());
    auto t0 = Clock::now();
    EXPECT_EQ(dev.ReadBuffer(buf, 1), 0);
    EXPECT_TRUE(dev.ReadFailed()) << "a port that went away is told from a silent one";
    EXPECT_FALSE(dev.LastResult());
    EXPECT_EQ(dev.LastResult().os_error, 0) << "a hang-up ends the line without an error number";
    EXPECT_EQ(dev.WriteBuffer("T1797292800", 11), 0);
    EXPECT_FALSE(dev.LastResult());
    EXPECT_EQ(dev.LastResult().os_error, EIO) << "the system's reason is kept";
    EXPECT_LT(ms_since(t0), 1000);
    dev.ClosePort();
    EXPECT_FALSE(dev.IsOpen());
}

TEST(SerialPort, WhatIsNotASerialPortIsNeverOpened)
{
    testsupport::TempDir folder("zorv-serial-bad");
    const std::string base = folder.path;
    std::string file = base + "/plain", fifo = base + "/fifo";
    std::ofstream(file) << "keep";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = base + "/ttyUSB0";
    ASSERT_EQ(symlink((base + "/ttyUSB1").c_str(), loop.c_str()), 0);
    ASSERT_EQ(symlink(loop.c_str(), (base + "/ttyUSB1").c_str()), 0);
    // A reader on the FIFO would see anything written to it.
    int fifo_reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo_reader, 0);

    using comport::OpenError;
    struct Case {
        std::string name;
        std::optional<OpenError> why; // none: it depends on where the test runs
    };
    const Case cases[] = {
        {"", OpenError::Missing},         {file, OpenError::NotAPort},         {fifo, OpenError::NotAPort},
        {base, OpenError::NotAPort},      {"/dev/null", OpenError::NotAPort},  {base + "/missing", OpenError::Missing},
        {"COM3", OpenError::Missing},     {"ttyNOSUCH0", OpenError::Missing},  {base + "/../../etc/passwd", OpenError::NotAPort},
        {"../../etc/passwd", std::nullopt},
        // The name is wrong, not the cable.
        {loop, OpenError::BadPath},       {base + "/" + std::string(5000, 'x'), OpenError::BadPath},
    };
    for (const Case& c : cases) {
        const std::string& name = c.name;
        RadioPort dev(name);
        auto t0 = Clock::now();
        EXPECT_FALSE(dev.CheckPort(name)) << name;
        EXPECT_FALSE(dev.OpenPort()) << name;
        if (c.why) {
            EXPECT_EQ(dev.LastOpenError(), *c.why) << name;
        }
        EXPECT_FALSE(dev.IsOpen()) << name;
        EXPECT_EQ(dev.WriteBuffer("L0000000000", 11), 0) << name;
        EXPECT_LT(ms_since(t0), 1000) << name;
    }

    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep");
    char buf[16];
    EXPECT_LE(read(fifo_reader, buf, sizeof(buf)), 0);
    close(fifo_reader);
}

// A port this user may not open is refused as such, so that the user can be told why.
TEST(SerialPort, PortTheUserMayNotOpenIsDenied)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to try the port as another user";
    Pty pty;
    ASSERT_EQ(chmod(pty.path().c_str(), 0600), 0);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char why = 'x';
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            comport::OpenError e;
            comport::Handle h = comport::open_port(pty.path(), &e);
            why = h ? 'o' : e == comport::OpenError::Denied ? 'd' : 'f';
        }
        (void)!write(result[1], &why, 1);
        _exit(0);
    }
    char why = 0;
    EXPECT_EQ(read(result[0], &why, 1), 1);
    waitpid(child, nullptr, 0);
    close(result[0]);
    close(result[1]);
    EXPECT_EQ(why, 'd') << "o: opened, f: another reason, x: could not become nobody";
}

// A device that is not open answers every call at once and never touches a port, not
// even the one it was last given.
TEST(SerialPort, ClosedDeviceResults)
{
    Pty pty;
    Cserial dev;
    char c = 'z';
    char buf[4];
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_FALSE(dev.OpenPort()); // no name
    dev.Device(pty.path());
    EXPECT_FALSE(dev.ReadByte(c));
    EXPECT_EQ(c, 'z');
    EXPECT_EQ(dev.ReadData(buf, 4), 0);
    EXPECT_EQ(dev.ReadChars(buf, 4, 1), 0);
    EXPECT_FALSE(dev.HungUp());
    EXPECT_FALSE(dev.WriteByte('a'));
    EXPECT_EQ(dev.WriteBuffer("abc", 3), 0);
    EXPECT_EQ(dev.GetBytesWritten(), 0u);
    EXPECT_FALSE(dev.ConfigurePortA(38400, 8, 0, 0, 1));
    EXPECT_FALSE(dev.SetCommunicationTimeouts(0, 0, 50, 50, 0));
    dev.FlushBuffer();
    dev.SetPTT(true);
    dev.setRTS(true);
    dev.setDTR(true);
    dev.ClosePort();
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_EQ(pty.read_quiet(50), "") << "nothing written";
    EXPECT_TRUE(dev.CheckPort(pty.path())) << "nothing held";
}

} // namespace
