// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How the program tells its user that something failed, from the window and the command
// line alike: one line, "zorvsetime: " and a sentence saying what happened and what to do.
#pragma once

#include <ostream>
#include <string>

void report_failure(std::ostream& err, const std::string& why);
