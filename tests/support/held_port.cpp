// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/held_port.h"

#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

HeldElsewhere::HeldElsewhere(const std::string& path)
{
    int told[2], wait_here[2];
    if (pipe(told) != 0)
        return;
    if (pipe(wait_here) != 0) {
        close(told[0]);
        close(told[1]);
        return;
    }
    child = fork();
    if (child == 0) {
        // Only async-signal-safe calls here: the test process has threads.
        close(told[0]);
        // The child must drop its own copy of the write end, or its read below would never see end
        // of file and release() would wait forever.
        close(wait_here[1]);
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && ioctl(fd, TIOCEXCL) == 0 ? 1 : 0;
        if (write(told[1], &ok, 1) != 1)
            _exit(1);
        char c;
        // Blocks until the parent's end closes, in release() or because the test process died.
        while (read(wait_here[0], &c, 1) > 0) {
        }
        if (fd >= 0)
            ioctl(fd, TIOCNXCL);
        // Skips the exit handlers and stdio buffers inherited from the test process.
        _exit(0);
    }
    // With this copy closed, a child that dies before reporting gives end of file below instead of
    // a hang.
    close(told[1]);
    close(wait_here[0]);
    stay = wait_here[1];
    char ok = 0;
    holding = child > 0 && read(told[0], &ok, 1) == 1 && ok == 1;
    close(told[0]);
}

std::string HeldElsewhere::name() const
{
    // The child never calls exec, so this is the name it inherited at the fork.
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string line;
    std::getline(comm, line);
    return line;
}

void HeldElsewhere::release()
{
    // Closing comes before waitpid, because it is what lets the child finish.
    if (stay >= 0)
        close(stay);
    stay = -1;
    if (child > 0)
        waitpid(child, nullptr, 0);
    child = -1;
    holding = false;
}

} // namespace testsupport
