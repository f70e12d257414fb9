// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The one place where FLTK 1.3 and FLTK 1.4 differ for this program. Each call here has the
// same effect on both; 1.4 deprecated the names 1.3 has, and warnings are errors in CI.
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Preferences.H>
#include <FL/Fl_Tooltip.H>

namespace toolkit {

// A preferences file `<folder>/<application>.prefs`. No flags: numbers keep 1.3's format (the
// program stores no floating-point value, so the file is the same on both).
class PreferencesFile : public Fl_Preferences {
public:
    PreferencesFile(const char* folder, const char* vendor, const char* application)
#if FL_API_VERSION >= 10400
        : Fl_Preferences(folder, vendor, application, Fl_Preferences::Root(0))
#else
        : Fl_Preferences(folder, vendor, application)
#endif
    {
    }
};

// The text cursor of an input (1.4 calls it the insert position).
inline int insert_position(const Fl_Input_& input)
{
#if FL_API_VERSION >= 10400
    return input.insert_position();
#else
    return input.position();
#endif
}

inline int insert_position(Fl_Input_& input, int position)
{
#if FL_API_VERSION >= 10400
    return input.insert_position(position);
#else
    return input.position(position);
#endif
}

// Tooltips stay up while the pointer rests on their widget, as on 1.3: 1.4 hides them after 12 s.
inline void keep_tooltips_up()
{
#if FL_API_VERSION >= 10400
    Fl_Tooltip::hidedelay(24 * 60 * 60.0f);
#endif
}

} // namespace toolkit
