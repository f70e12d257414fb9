// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// zorvsetime: sets a uBITX transceiver's real-time clock from this computer's UTC clock.

#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/command_line.h"
#include "app/report.h"
#include "app/ubitx_comm.h"
#include "app/ubitx_main.h"
#include "app/ubitx_status.h"
#include "app/ubitx_ui.h"
#include "platform/platform.h"
#include "serial/comport.h"

// The data folder is ubitx.files in the user's own folder; without it there is nowhere
// to keep the settings, so the program ends at once with status 1.
static void check_homedir()
{
    HomeDir = platform::data_folder("ubitx.files");
    if (HomeDir.empty()) {
        report_failure(std::cerr, "there is no folder ubitx.files for the settings in your home folder, and none "
                                  "could be made: check that your home folder exists and that you may write to it.");
        exit(1);
    }
}

int main(int argc, char** argv)
{
    // Before anything is opened: no port or file may become a standard stream, and an
    // interrupt gives the port back as it was.
    platform::open_standard_streams();
    comport::give_ports_back_on_interrupt();

    // Any option means the command line: no window, and no display needed.
    if (argc > 1)
        return command_line(argc, argv, std::cout, std::cerr, saved_serial_port);

    check_homedir();
    progstatus.loadLastState();
    Fl::lock();

    make_windows();
    Waiting_for_Response = WATCHDOG_TICKS;
    init_port_combos();
    ubitx_init_widgets();
    ubitx_init_colors();
    Fl::add_timeout(0.4, Process_One_Second_Freq_Update);
    return Fl::run();
}
