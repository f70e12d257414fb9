// The settings record and its preferences file.
#pragma once

#include <FL/Enumerations.H>

#include <string>

class status {
public:
    status();

    void saveLastState();
    void loadLastState();

    std::string serial_port;   // saved
    Fl_Color mainwin_color;    // this run only
};

extern status progstatus;

// The program's version, in the title and in the preferences file.
extern const char ZORVSETIME_VERSION[];
