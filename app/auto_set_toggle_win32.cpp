// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Windows: --auto-set is the user's own, so it runs in-process with no elevation; where it is
// not there yet, its own sentence says so.

#include "app/auto_set_toggle.h"

#include <FL/Fl.H>

#include <sstream>

#include "cli/auto_set.h"
#include "radio/messages.h"

namespace {

bool busy = false;

} // namespace

Toggle_Result toggle_result(bool, const std::string&, int status, const std::string& output)
{
    return {status == 0, output_as_notice(output)};
}

bool auto_set_toggle_running()
{
    return busy;
}

bool start_auto_set_toggle(bool on, const std::string& port, std::function<void(const Toggle_Result&)> finished)
{
    if (busy)
        return false;
    busy = true;
    std::ostringstream said;
    const AutoSetRequest request{on ? AutoSetRequest::On : AutoSetRequest::Off, port};
    const int status = auto_set(request, said, said, auto_set_places(),
                                auto_set_system([](std::ostream&) { return std::string(); },
                                                [](const std::string&, bool, std::ostream&) { return 0; }));
    busy = false;
    finished(toggle_result(on, port, status, said.str()));
    return true;
}
