// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// zorvsetime built without the toolkit: the command line alone. There is no window and no
// settings reader, so --set-time needs --port.

#include <iostream>

#include "cli/command_line.h"
#include "platform/language.h"
#include "platform/platform.h"
#include "radio/messages.h"
#include "serial/comport.h"
#include "text/catalogue.h"

int main(int argc, char** argv)
{
    // Before anything is opened: an interrupt gives the port back as it was.
    platform::open_standard_streams();
    comport::give_ports_back_on_interrupt();
    platform::use_users_language();
    if (argc < 2) {
        report_failure(std::cerr, say(Text::NoWindowInThisBuild, {{"port", platform::EXAMPLE_PORT}}));
        return 2;
    }
    return command_line(argc, argv, std::cout, std::cerr, nullptr);
}
