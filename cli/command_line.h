// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program without a window, for scripts, boot and plug-in: --set-time, --list-ports,
// --version and --help. No toolkit here; main hands in the settings reader.
#pragma once

#include <ostream>
#include <string>

#include "cli/saved_port.h"


// Runs the options in argv[1..argc-1]. Without a settings reader (null) --set-time needs
// --port. Returns the exit status: 0 done; 1 not done, with one line on `err` saying why
// and what to do; 2 for a usage error.
int command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 Saved_Port_Reader saved_port);

// --list-ports over the serial ports in `dir`, described from the device tree under
// `sysroot`: one openable port a line, a tab and its description when one is known; ports
// this user cannot have now are explained on `err`.
int list_ports(std::ostream& out, std::ostream& err, const std::string& dir, const std::string& sysroot);
