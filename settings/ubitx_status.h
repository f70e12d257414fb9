// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings record, its preferences file and the data folder that holds it.
#pragma once

#include <FL/Enumerations.H>

#include <cstddef>
#include <string>

#include "cli/saved_port.h"

// The name of the per-user data folder, inside the user's own folder.
extern const char DATA_FOLDER_NAME[];
// The per-user data folder, ending in a slash; holds the preferences file.
extern std::string HomeDir;

// Finds or makes the data folder and sets HomeDir to it; false, with HomeDir empty, when
// there is none and none can be made.
bool check_homedir();
// Why check_homedir found no data folder, as one sentence: a plain file where the folder
// should be is said as such.
std::string data_folder_failure_text();
// The saved port, for the command line: read from the settings file, and nothing is created,
// renamed or written, not even the data folder; HomeDir and the settings record are left alone.
SavedPort saved_serial_port();

class status {
public:
    status();

    // Writes the settings to the preferences file; false when the file does not hold them
    // afterwards (a folder that may not be written, a bad file that could not be set aside).
    bool saveLastState();
    void loadLastState();

    std::string serial_port;   // saved
    Fl_Color mainwin_color;    // this run only
    // Where the last load set a damaged file aside ("" when it did not), for the window to say.
    std::string set_aside_as;
};

extern status progstatus;

// The preferences file in HomeDir.
std::string prefs_file_path();

// The program's version, in the title and in the preferences file.
extern const char ZORVSETIME_VERSION[];

// The longest port name a load reads, before a bare name is put in its folder
// (comport::port_name): a longer stored name is cut to it.
constexpr std::size_t PORT_NAME_MAX = 498;

// The largest preferences file handed to the toolkit, in bytes. The biggest file the
// program writes (a 503-character port name made of escaped bytes) is about 2.2 KB; the
// toolkit's reader slows down with the square of the line count, and at this size it
// still takes a few milliseconds whatever the shape.
constexpr std::size_t PREFS_MAX_SIZE = 8192;

// Is this preferences text safe to hand to the toolkit's reader? True when it is at most
// PREFS_MAX_SIZE bytes and every line has a shape the reader is known to handle: blank
// lines, comments, the root group "[.]" or a short "[./name]" group, "name:value"
// entries, and "+" continuation lines right after an entry. Values may hold only the
// escapes the toolkit writes itself. Anything else (other group lines above all, which
// crash the reader) makes the whole text unsafe.
bool prefs_text_is_safe(const std::string& text);
