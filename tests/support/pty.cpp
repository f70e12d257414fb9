// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/pty.h"

#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

Pty::Pty()
{
    // O_NOCTTY keeps the pair from becoming the controlling terminal of the test process.
    fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0 || !ptsname(fd))
        throw std::runtime_error("no pseudo-terminal");
    port = ptsname(fd);
    // With no descriptor left on the port end, Linux fails reads of the far end with EIO, so a
    // test could not go on reading after the code under test closes the port.
    keep = open(port.c_str(), O_RDWR | O_NOCTTY);
    termios t;
    if (keep < 0 || tcgetattr(keep, &t) != 0)
        throw std::runtime_error("cannot open " + port);
    // In the default mode the line would echo sent bytes back, and read_quiet() would report them
    // as the program's output.
    cfmakeraw(&t);
    tcsetattr(keep, TCSANOW, &t);
}

Pty::~Pty()
{
    hang_up();
}

std::string Pty::read_quiet(int ms)
{
    std::string got;
    char buf[4096];
    // The wait of `ms` starts again after each chunk, so a steady writer can hold this longer than
    // `ms`; after hang_up() it returns at once.
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (fd < 0 || poll(&p, 1, ms) <= 0)
            return got;
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0)
            return got;
        got.append(buf, size_t(n));
    }
}

void Pty::send(const std::string& bytes)
{
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        throw std::runtime_error("write to pseudo-terminal failed");
    tcdrain(fd);
}

void Pty::hang_up()
{
    if (keep >= 0)
        close(keep);
    if (fd >= 0)
        close(fd);
    // Marks both ends closed, so the destructor's call after an explicit hang_up() closes nothing
    // twice.
    keep = fd = -1;
}

} // namespace testsupport
