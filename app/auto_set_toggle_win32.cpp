// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Windows: --auto-set is the user's own, so it runs in-process with no elevation; where it is
// not there yet, its own sentence says so.

#include "app/auto_set_toggle.h"

#include <FL/Fl.H>

#include <sstream>

#include "cli/auto_set.h"
#include "radio/messages.h"

// Carried out in the call itself: nothing to keep but that it is under way.
struct AutoSetToggle::Run {};

AutoSetToggle::AutoSetToggle() = default;
AutoSetToggle::~AutoSetToggle() = default;

Toggle_Result toggle_result(bool on, const std::string&, int status, const std::string& output)
{
    std::string notice = output_as_notice(output);
    // Turned on, the last line is the outcome: set now, left to this window, or not there
    // now. The lines before it (the Run entry's command) are the command line's record.
    if (on && status == 0 && notice.find('\n') != std::string::npos)
        notice.erase(0, notice.rfind('\n') + 1);
    return {status == 0, notice};
}

bool AutoSetToggle::start(bool on, const std::string& port, std::function<void(const Toggle_Result&)> finished)
{
    if (run)
        return false;
    run = std::make_unique<Run>();
    std::ostringstream said;
    const AutoSetRequest request{on ? AutoSetRequest::On : AutoSetRequest::Off, port};
    const int status = auto_set(request, said, said, auto_set_places(),
                                auto_set_system([](std::ostream&) { return std::string(); },
                                                [](const std::string&, bool, std::ostream&) { return 0; }));
    run.reset();
    finished(toggle_result(on, port, status, said.str()));
    return true;
}
