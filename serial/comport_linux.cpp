// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Serial ports on Linux, over termios, held with flock and TIOCEXCL (TIOCGEXCL, Linux's own,
// tells whether another program holds one).
//
// Ports are opened non-blocking (an open must never hang on a modem line) and stay so:
// every transfer waits in poll(), which is how the millisecond time-outs are kept.
// Exclusive access takes both an flock (holds between cooperating programs, even for
// root) and TIOCEXCL (keeps out other users' opens).

#include "serial/comport.h"

#include "platform/platform.h"


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace comport {

struct Port {
    int fd;
    termios found;          // settings at open, given back at close
    COMMTIMEOUTS timeouts;  // none until set: transfers wait without limit
};

namespace {

struct BaudEntry {
    uint32_t rate;
    speed_t code;
};

const BaudEntry baud_table[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool rate_to_code(uint32_t rate, speed_t& code)
{
    for (const auto& e : baud_table)
        if (e.rate == rate) {
            code = e.code;
            return true;
        }
    return false;
}

uint32_t code_to_rate(speed_t code)
{
    for (const auto& e : baud_table)
        if (e.code == code)
            return e.rate;
    return 0;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, for poll(); -1 when there is no deadline.
int remaining_ms(bool limited, Clock::time_point deadline)
{
    if (!limited)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

OpenError open_failure(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return OpenError::Denied;
    case EBUSY: // another user's exclusive hold (TIOCEXCL)
        return OpenError::Busy;
    case ENOENT:
    case ENXIO: // a name without hardware: an unplugged adapter, a UART that is not fitted
    case ENODEV:
    case EIO:
        return OpenError::Missing;
    case ENAMETOOLONG:
    case ELOOP:
        return OpenError::BadPath;
    default:
        return OpenError::Failed;
    }
}

// The ports open now, for the interrupt handler to give back. A handler may only read
// lock-free atomics; the program holds one port, and a scan one more at a time.
std::atomic<Port*> open_ports[8];
static_assert(std::atomic<Port*>::is_always_lock_free, "read by a signal handler");

const int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP};

// Holds the interrupts back while a port is taken or given back, so that the handler
// never meets one half done; they are delivered when this ends.
class InterruptsHeld {
public:
    InterruptsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : INTERRUPTS)
            sigaddset(&held, sig);
        pthread_sigmask(SIG_BLOCK, &held, &before);
    }
    ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }

private:
    sigset_t before;
};

void remember(Port* p)
{
    for (auto& slot : open_ports) {
        Port* none = nullptr;
        if (slot.compare_exchange_strong(none, p))
            return;
    }
}

void forget(Port* p)
{
    for (auto& slot : open_ports) {
        Port* mine = p;
        if (slot.compare_exchange_strong(mine, nullptr))
            return;
    }
}

// The settings and the exclusive flag as they were at open. Only async-signal-safe calls:
// the interrupt handler uses it too.
void give_back(const Port* p)
{
    tcsetattr(p->fd, TCSANOW, &p->found);
    // Never leave the port locked against a console or another program that shares it.
    ioctl(p->fd, TIOCNXCL);
}

extern "C" void on_interrupt(int sig)
{
    for (auto& slot : open_ports) {
        if (const Port* p = slot.load()) {
            give_back(p);
            ::close(p->fd); // drops the lock
        }
    }
    platform::remove_marks_now();
    _exit(128 + sig);
}

// Ports without modem lines (a pseudo-terminal) answer these with an error that means
// "not applicable", which is not a failure of the settings.
bool set_modem_line(int fd, int line, bool on)
{
    int bits = line;
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0)
        return true;
    return errno == EINVAL || errno == ENOTTY;
}

} // namespace

std::string port_path(const std::string& device)
{
    if (device.empty() || device.find('/') != std::string::npos)
        return device;
    return "/dev/" + device;
}

namespace {

// Only character devices: a FIFO or a plain file is never opened, let alone written.
OpenError look_at(const std::string& path, int& error)
{
    error = 0;
    if (path.empty())
        return OpenError::Missing;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = errno;
        return error == EACCES                            ? OpenError::Denied
               : error == ENAMETOOLONG || error == ELOOP ? OpenError::BadPath
                                                          : OpenError::Missing;
    }
    return S_ISCHR(st.st_mode) ? OpenError::Ok : OpenError::NotAPort;
}

} // namespace

OpenError check_port(const std::string& device, int* os_error)
{
    int no_error;
    int& error = os_error ? *os_error : no_error;
    const std::string path = port_path(device);
    OpenError why = look_at(path, error);
    if (why == OpenError::Ok && access(path.c_str(), R_OK | W_OK) != 0) {
        error = errno;
        why = open_failure(error);
    }
    return why;
}

Handle open_port(const std::string& device, OpenError* why, int* os_error)
{
    InterruptsHeld held;
    OpenError ignored;
    OpenError& reason = why ? *why : ignored;
    int no_error;
    int& error = os_error ? *os_error : no_error;
    std::string path = port_path(device);
    reason = look_at(path, error);
    if (reason != OpenError::Ok)
        return INVALID_HANDLE;

    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        reason = open_failure(error);
        return INVALID_HANDLE;
    }
    // `err` is the failed call's errno, or 0 for a refusal of our own.
    auto fail = [&](OpenError r, int err) {
        ::close(fd);
        reason = r;
        error = err;
        return INVALID_HANDLE;
    };

    termios found;
    if (!isatty(fd))
        return fail(OpenError::NotAPort, 0);
    if (tcgetattr(fd, &found) != 0)
        return fail(errno == EIO ? OpenError::Missing : OpenError::Failed, errno);
    // Someone else holds it, by lock or by the exclusive flag: leave both as they are.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(OpenError::Busy, errno);
    int excl = 0;
    if (ioctl(fd, TIOCGEXCL, &excl) == 0 && excl)
        return fail(OpenError::Busy, 0);
    if (ioctl(fd, TIOCEXCL) != 0)
        return fail(OpenError::Failed, errno);

    reason = OpenError::Ok;
    Port* port = new Port{fd, found, COMMTIMEOUTS{}};
    remember(port);
    return port;
}

Result get_state(Handle h, DCB& dcb)
{
    termios t;
    if (!h)
        return failed();
    if (tcgetattr(h->fd, &t) != 0)
        return failed(errno);

    dcb.BaudRate = code_to_rate(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5: dcb.ByteSize = 5; break;
    case CS6: dcb.ByteSize = 6; break;
    case CS7: dcb.ByteSize = 7; break;
    default: dcb.ByteSize = 8; break;
    }
    dcb.Parity = !(t.c_cflag & PARENB) ? NO_PARITY : (t.c_cflag & PARODD) ? ODD_PARITY : EVEN_PARITY;
    dcb.fParity = (t.c_iflag & INPCK) ? 1 : 0;
    dcb.StopBits = (t.c_cflag & CSTOPB) ? TWO_STOP_BITS : ONE_STOP_BIT;
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = (t.c_cflag & CRTSCTS) ? 1 : 0;
    dcb.fOutX = (t.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
    dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
    dcb.EofChar = static_cast<char>(t.c_cc[VEOF]);

    int lines = 0;
    if (ioctl(h->fd, TIOCMGET, &lines) == 0) {
        dcb.fDtrControl = (lines & TIOCM_DTR) ? DTR_ENABLE : DTR_DISABLE;
        if (dcb.fOutxCtsFlow)
            dcb.fRtsControl = RTS_HANDSHAKE;
        else
            dcb.fRtsControl = (lines & TIOCM_RTS) ? RTS_ENABLE : RTS_DISABLE;
    }
    return worked();
}

Result set_state(Handle h, const DCB& dcb)
{
    termios t;
    speed_t code;
    if (!h)
        return failed();
    if (tcgetattr(h->fd, &t) != 0)
        return failed(errno);
    if (!rate_to_code(dcb.BaudRate, code))
        return failed(EINVAL);

    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (dcb.ByteSize) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default: return failed(EINVAL);
    }
    if (dcb.Parity == ODD_PARITY)
        t.c_cflag |= PARENB | PARODD;
    else if (dcb.Parity == EVEN_PARITY)
        t.c_cflag |= PARENB;
    else if (dcb.Parity != NO_PARITY)
        return failed(EINVAL);
    if (dcb.StopBits != ONE_STOP_BIT)
        t.c_cflag |= CSTOPB;
    t.c_cflag |= CLOCAL | CREAD;
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_HANDSHAKE)
        t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    if (dcb.fOutX)
        t.c_iflag |= IXON;
    if (dcb.fInX)
        t.c_iflag |= IXOFF;
    if (dcb.fParity)
        t.c_iflag |= INPCK;
    // Reads are timed by poll(), not by the driver.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    if (tcsetattr(h->fd, TCSANOW, &t) != 0)
        return failed(errno);

    // Both lines are set even when one fails; the first failure is the result.
    Result result = worked();
    if (!set_modem_line(h->fd, TIOCM_DTR, dcb.fDtrControl == DTR_ENABLE))
        result = failed(errno);
    if (dcb.fRtsControl != RTS_HANDSHAKE && !set_modem_line(h->fd, TIOCM_RTS, dcb.fRtsControl == RTS_ENABLE) && result)
        result = failed(errno);
    return result;
}

Result get_timeouts(Handle h, COMMTIMEOUTS& cto)
{
    if (!h)
        return failed();
    cto = h->timeouts;
    return worked();
}

Result set_timeouts(Handle h, const COMMTIMEOUTS& cto)
{
    if (!h)
        return failed();
    h->timeouts = cto;
    return worked();
}

Result purge(Handle h, uint32_t flags)
{
    if (!h)
        return failed();
    if ((flags & PURGE_RX) && tcflush(h->fd, TCIFLUSH) != 0)
        return failed(errno);
    return worked();
}

bool hung_up(Handle h)
{
    if (!h)
        return false;
    pollfd p{h->fd, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

Result read(Handle h, void* buf, uint32_t n, uint32_t* done)
{
    *done = 0;
    if (!h)
        return failed();
    const COMMTIMEOUTS& to = h->timeouts;
    auto* out = static_cast<unsigned char*>(buf);

    // The Windows rule: an interval of "all ones" with no totals returns at once.
    bool immediate = to.ReadIntervalTimeout == UINT32_MAX && to.ReadTotalTimeoutMultiplier == 0 &&
                     to.ReadTotalTimeoutConstant == 0;
    uint64_t total = uint64_t(to.ReadTotalTimeoutMultiplier) * n + to.ReadTotalTimeoutConstant;
    bool limited = total != 0 || immediate;
    auto deadline = Clock::now() + std::chrono::milliseconds(total);
    bool gap_limited = to.ReadIntervalTimeout != 0 && !immediate;

    while (*done < n) {
        int wait = remaining_ms(limited, deadline);
        if (gap_limited && *done > 0) {
            int gap = static_cast<int>(std::min<uint32_t>(to.ReadIntervalTimeout, INT32_MAX));
            wait = wait < 0 ? gap : std::min(wait, gap);
        }
        pollfd p{h->fd, POLLIN, 0};
        int r = poll(&p, 1, wait);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        if (r == 0)
            return worked(); // timed out: a successful read of what came
        ssize_t got = ::read(h->fd, out + *done, n - *done);
        if (got > 0) {
            *done += static_cast<uint32_t>(got);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        return failed(got < 0 ? errno : 0); // I/O error, or hang-up: the port went away
    }
    return worked();
}

Result write(Handle h, const void* buf, uint32_t n, uint32_t* done)
{
    *done = 0;
    if (!h)
        return failed();
    const COMMTIMEOUTS& to = h->timeouts;
    const auto* in = static_cast<const unsigned char*>(buf);
    uint64_t total = uint64_t(to.WriteTotalTimeoutMultiplier) * n + to.WriteTotalTimeoutConstant;
    auto deadline = Clock::now() + std::chrono::milliseconds(total);

    while (*done < n) {
        ssize_t put = ::write(h->fd, in + *done, n - *done);
        if (put > 0) {
            *done += static_cast<uint32_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            return failed(errno);
        pollfd p{h->fd, POLLOUT, 0};
        int r = poll(&p, 1, remaining_ms(total != 0, deadline));
        if (r < 0 && errno != EINTR)
            return failed(errno);
        if (r == 0)
            return worked(); // timed out: a successful write of what went
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return failed(); // hung up: the system gives no error number for it
    }
    return worked();
}

Result close(Handle h)
{
    if (!h)
        return failed();
    InterruptsHeld held;
    forget(h);
    give_back(h);
    const Result result = ::close(h->fd) == 0 ? worked() : failed(errno); // also drops the flock
    delete h;
    return result;
}

void give_ports_back_on_interrupt()
{
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (int sig : INTERRUPTS)
        sigaddset(&action.sa_mask, sig);
    for (int sig : INTERRUPTS) {
        // One ignored on purpose (nohup ignores SIGHUP) stays ignored.
        struct sigaction was {};
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

int last_os_error()
{
    return errno;
}

std::string os_error_text(int code)
{
    char text[256];
    // The GNU strerror_r: the text may be in `text` or a static string of its own.
    return strerror_r(code, text, sizeof text);
}

} // namespace comport
