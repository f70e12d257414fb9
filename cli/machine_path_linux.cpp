// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Linux has no machine PATH for a program to join: the packages install zorvsetime in /usr/bin.

#include "cli/machine_path.h"

#include "radio/messages.h"

int machine_path(bool, std::ostream&, std::ostream& err)
{
    report_failure(err, "--machine-path is for the Windows installer: on Linux the package puts zorvsetime in /usr/bin.");
    return 1;
}
