// The settings record and its preferences file.
#pragma once

#include <FL/Enumerations.H>

#include <string>

class status {
public:
    status();

    std::string serial_port;
    Fl_Color mainwin_color;
};

extern status progstatus;
