// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/report.h"

void report_failure(std::ostream& err, const std::string& why)
{
    // Flushed at once: the program may end right after, by exit() or a signal.
    err << "zorvsetime: " << why << std::endl;
}
