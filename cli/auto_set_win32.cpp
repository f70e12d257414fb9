// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Windows has no udev and no systemd: --auto-set only says so.

#include "cli/auto_set.h"

#include "radio/messages.h"

bool auto_set_available()
{
    return false;
}

AutoSetPlaces auto_set_places()
{
    return {};
}

AutoSetSystem auto_set_system(std::function<std::string(std::ostream&)>, std::function<int(const std::string&, bool, std::ostream&)>)
{
    return {};
}

bool auto_set_chosen(const std::string&, const AutoSetPlaces&)
{
    return false; // no plug-in set here
}

int auto_set(const AutoSetRequest&, std::ostream&, std::ostream& err, const AutoSetPlaces&, const AutoSetSystem&)
{
    report_failure(err, "--auto-set is not available on Windows: set the radio from the Task Scheduler with "
                        "zorvsetime --set-time --port COM3 instead.");
    return 1;
}

AutoSetChoice auto_set_choice(const std::string&, const AutoSetPlaces&)
{
    return {AutoSetChoice::Unknown, "--auto-set is not available on Windows yet"};
}
