// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A port held by another process, as a terminal program holds it: open, locked (flock) and
// exclusive (TIOCEXCL). The program never counts its own holds as another's, so a test
// that means "another program" needs one.
#pragma once

#include <string>

#include <sys/types.h>

namespace testsupport {

class HeldElsewhere {
public:
    explicit HeldElsewhere(const std::string& path);
    ~HeldElsewhere() { release(); }
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

    // Whether the other process got the port.
    bool held() const { return holding; }
    pid_t pid() const { return child; }
    // Its name as the system gives it (under an emulator, the emulator's).
    std::string name() const;
    // The other process lets go and ends.
    void release();

private:
    pid_t child = -1;
    int stay = -1; // closing it tells the child to end
    bool holding = false;
};

} // namespace testsupport
