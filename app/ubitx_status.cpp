#include "app/ubitx_status.h"

#include <FL/Fl_Preferences.H>

#include "app/ubitx_main.h"
#include "zorv_version.h"

status progstatus;

const char ZORVSETIME_VERSION[] = ZORV_VERSION;

namespace {

// Written into the file's header by the toolkit; the same for load and save.
const char PREFS_VENDOR[] = "zorvsetime";
const char PREFS_APPLICATION[] = "ZORVSETIME";

} // namespace

status::status() : serial_port("NONE"), mainwin_color(0) {}

void status::saveLastState()
{
    Fl_Preferences prefs(HomeDir.c_str(), PREFS_VENDOR, PREFS_APPLICATION);
    prefs.set("version", ZORVSETIME_VERSION);
    prefs.set("serial_port", serial_port.c_str());
}

void status::loadLastState()
{
    Fl_Preferences prefs(HomeDir.c_str(), PREFS_VENDOR, PREFS_APPLICATION);
    char port[500] = {};
    prefs.get("serial_port", port, "NONE", 499);
    serial_port = port;
    // Linux device names are stored as they are listed, or by their bare name.
    if (serial_port.compare(0, 3, "tty") == 0)
        serial_port.insert(0, "/dev/");
}
