// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Linux has no machine PATH for a program to join: the packages install zorvsetime in /usr/bin.

#include "cli/machine_path.h"

#include "radio/messages.h"
#include "text/catalogue.h"

int machine_path(bool, std::ostream&, std::ostream& err)
{
    report_failure(err, say(Text::MachinePathNotHere));
    return 1;
}
