// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// zorvsetime: sets a uBITX transceiver's real-time clock from this computer's UTC clock.

#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "app/window_controller.h"
#include "cli/command_line.h"
#include "platform/language.h"
#include "platform/platform.h"
#include "radio/messages.h"
#include "radio/ubitx_comm.h"
#include "serial/comport.h"
#include "settings/ubitx_status.h"

// The toolkit's way out when the display cannot be opened; it must not return.
[[noreturn]] static void no_display(const char*, ...)
{
    report_failure(std::cerr, no_display_text());
    exit(1);
}

int main(int argc, char** argv)
{
    // Before anything is opened: no port or file may become a standard stream, and an
    // interrupt gives the port back as it was.
    platform::open_standard_streams();
    comport::give_ports_back_on_interrupt();
    platform::use_users_language();

    // Any option means the command line: no window, and no display needed.
    if (argc > 1)
        return command_line(argc, argv, std::cout, std::cerr, saved_serial_port);

    // The window needs a display; without one, say where the command line is, before any
    // port is opened.
    void (*fatal)(const char*, ...) = Fl::fatal;
    Fl::fatal = no_display;
    Fl::screen_count(); // opens the display to count its screens
    Fl::fatal = fatal;
    identify_windows();
    translate_dialog_buttons();

    // Without the data folder there is nowhere to keep the settings: the program ends at once.
    if (!check_homedir()) {
        const std::string why = data_folder_failure_text(); // before HOME is pointed away
        // The toolkit would make its own settings' folders there, the missing home included.
        platform::keep_out_of_home();
        Show_Failure(why);
        return 1;
    }
    progstatus.loadLastState();
    Fl::lock();

    RadioSession session(platform::PortRole::Window);
    WindowController control(session);
    attach_controller(control);
    make_windows();
    init_port_combos();
    platform::PortEvents port_events(Ports_Changed);
    watch_port_events(port_events);
    ubitx_init_widgets();
    ubitx_init_colors();
    Fl::add_timeout(FIRST_TICK_MS / 1000.0, Process_One_Second_Freq_Update);
    return Fl::run();
}
