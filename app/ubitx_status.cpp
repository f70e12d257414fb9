#include "app/ubitx_status.h"

status progstatus;

status::status() : serial_port("NONE"), mainwin_color(0) {}
