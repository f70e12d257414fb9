// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A pseudo-terminal pair standing in for a serial line: the test holds the far end
// (what the radio would see) and hands the port path to the code under test.
#pragma once

#include <string>

namespace testsupport {

class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& path() const { return port; }
    int master() const { return fd; }

    // Bytes the code under test wrote, gathered until `ms` pass with nothing new.
    std::string read_quiet(int ms = 150);
    // Sends bytes towards the code under test.
    void send(const std::string& bytes);
    // Closes the far end, as when the radio is unplugged.
    void hang_up();

private:
    int fd = -1;
    int keep = -1; // our own hold on the port end, so the line stays up
    std::string port;
};

} // namespace testsupport
