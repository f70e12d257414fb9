// zorvsetime: sets a uBITX transceiver's real-time clock from this computer's UTC clock.

#include <FL/Fl.H>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

#include "app/ubitx_comm.h"
#include "app/ubitx_main.h"
#include "app/ubitx_status.h"
#include "app/ubitx_ui.h"

// The data folder is $HOME/ubitx.files/; without it there is nowhere to keep the
// settings, so the program ends at once with status 1.
static void check_homedir()
{
    HomeDir.clear();
    const char* home = getenv("HOME");
    if (!home || !*home)
        exit(1);
    HomeDir = home;
    if (HomeDir.back() != '/')
        HomeDir += '/';
    HomeDir += "ubitx.files/";
    if (mkdir(HomeDir.c_str(), 0777) != 0) {
        struct stat st;
        if (errno != EEXIST || stat(HomeDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            exit(1);
    }
}

int main(int, char**)
{
    check_homedir();
    progstatus.loadLastState();
    Fl::lock();

    mainwin = make_main_dialog();
    infowin = make_info_dialog();
    colorswin = make_colors_dialog();
    commswin = make_comms_dialog();

    char title[100];
    snprintf(title, sizeof(title), "ZORV SET TIME - V%s", ZORVSETIME_VERSION);
    uBITX_Remote_Control->label(title);

    Waiting_for_Response = 2;
    init_port_combos();
    ubitx_init_widgets();
    ubitx_init_colors();
    Fl::add_timeout(0.4, Process_One_Second_Freq_Update);
    return Fl::run();
}
