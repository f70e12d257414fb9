// zorvsetime: sets a uBITX transceiver's real-time clock from this computer's UTC clock.

#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>

#include "app/ubitx_comm.h"
#include "app/ubitx_main.h"
#include "app/ubitx_status.h"
#include "app/ubitx_ui.h"
#include "platform/platform.h"

// The data folder is ubitx.files in the user's own folder; without it there is nowhere
// to keep the settings, so the program ends at once with status 1.
static void check_homedir()
{
    HomeDir = platform::data_folder("ubitx.files");
    if (HomeDir.empty())
        exit(1);
}

int main(int, char**)
{
    check_homedir();
    progstatus.loadLastState();
    Fl::lock();

    make_windows();
    Waiting_for_Response = 2;
    init_port_combos();
    ubitx_init_widgets();
    ubitx_init_colors();
    Fl::add_timeout(0.4, Process_One_Second_Freq_Update);
    return Fl::run();
}
