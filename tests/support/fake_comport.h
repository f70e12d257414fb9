// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A scripted stand-in for the operating system's serial interface, for the rules a real
// port cannot show: what the driver reports, and calls that fail.
#pragma once

#include <string>
#include <vector>

#include "serial/comport.h"

namespace fakeport {

struct Script {
    // What the next calls return.
    bool open_ok = true;
    comport::OpenError open_error = comport::OpenError::Failed; // why a refused open failed
    int os_error = 0; // the system's error number a failed call leaves (last_os_error)
    int close_os_error = 0; // when not 0, the error number close leaves (a close can fail too)
    bool get_state_ok = true;
    bool set_state_ok = true;
    bool get_timeouts_ok = true;
    bool set_timeouts_ok = true;
    bool write_ok = true;
    bool read_ok = true;
    bool hung_up = false;     // what hung_up reports
    uint32_t read_count = 0;  // bytes a read delivers (at most what was asked)
    char read_byte = 'x';
    comport::DCB reported;                 // what get_state reports
    comport::COMMTIMEOUTS reported_timeouts; // what get_timeouts reports

    // What was called, in order: "open:NAME", "get_state", "set_state", "get_timeouts",
    // "set_timeouts", "purge:FLAGS", "hung_up", "read:N", "write:N", "close".
    std::vector<std::string> calls;
    std::vector<comport::DCB> states_set;
    std::vector<comport::COMMTIMEOUTS> timeouts_set;
};

extern Script script;

// A fresh script: everything succeeds, nothing recorded.
void reset();

} // namespace fakeport
