// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The port the window saved, as the command line reads it. No toolkit here: a build
// without one hands the command line no reader at all.
#pragma once

#include <string>

// The port the window saved, as read without creating, renaming or writing anything.
struct SavedPort {
    enum State {
        Read,         // `port` is the saved port: "" or "NONE" when there is none
        NoHome,       // the user's folder is not set
        HomeUnusable, // the user's folder, `where`, cannot be read
        Damaged,      // the settings file, `where`, is one the window sets aside
    };
    State state;
    std::string port;
    std::string where;
};
using Saved_Port_Reader = SavedPort (*)();
