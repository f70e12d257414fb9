// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// zorvsetime built without the toolkit (the Windows console build): the command line alone.
// There is no window and no settings reader, so --set-time needs --port.

#include <iostream>

#include "app/command_line.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "zorvsetime: this build has no window; set the radio with zorvsetime --set-time --port COM3 "
                     "(zorvsetime --help lists the options).\n";
        return 2;
    }
    return command_line(argc, argv, std::cout, std::cerr, nullptr);
}
