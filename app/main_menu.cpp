// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/main_menu.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include <filesystem>
#include <system_error>

#include "app/auto_set_toggle.h"
#include "cli/auto_set.h"
#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "app/window_controller.h"
#include "platform/platform.h"
#include "radio/messages.h"
#include "settings/ubitx_status.h"
#include "text/catalogue.h"
#include "zorv_version.h"

// Builds the pop-up menu and carries out its picks. A pick is told by its address in the item
// array: it opens the port dialog, starts the plug-in set's change, or shows the About text. The
// tick is worked out from the port in use when the menu opens and again when the item is picked,
// so a change acts on the state at that moment. The places read and the toggle itself are reached
// through window_controller(), and progress, refusals and results come out as notices.
AutoSetPlaces& menu_auto_set_places()
{
    return window_controller().menu_places();
}

bool start_auto_set_toggle(bool on, const std::string& port, std::function<void(const Toggle_Result&)> finished)
{
    return window_controller().toggle.start(on, port, std::move(finished));
}

bool auto_set_toggle_running()
{
    return window_controller().toggle.running();
}

bool is_menu_key(int key, int state)
{
    // Shift is not among these, because F10 needs it; Ctrl+Shift+F10 is refused, while Shift+Menu
    // still opens the menu.
    const bool others = state & (FL_CTRL | FL_ALT | FL_META);
    return !others && (key == FL_Menu || (key == FL_F + 10 && (state & FL_SHIFT)));
}

AutoSetChoice auto_set_choice_for_port_in_use()
{
    return auto_set_choice(platform::port_behind_name(progstatus.serial_port), menu_auto_set_places());
}

// A file that may have been compressed on installation.
static std::string installed(const std::string& path)
{
    // With an error code, exists() answers false where it would otherwise throw, for instance on a
    // folder that may not be searched.
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored))
        return path;
    if (std::filesystem::exists(path + ".gz", ignored))
        return path + ".gz";
    // With neither file there, the plain path is still named.
    return path;
}

std::string about_text()
{
    return say(Text::AboutText,
               {{"version", ZORV_VERSION}, {"settings", prefs_file_path()}, {"readme", installed(ZORV_README)}});
}

static void about()
{
    fl_message_title(label(Text::AboutTitle));
    // A label would take "@" for a symbol.
    std::string text = about_text();
    // The search goes on two characters later, past the pair just made; one later, it would find
    // the inserted "@" again and never end. "a@b" is found at 1, becomes "a@@b", and the search
    // resumes at 3.
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 2))
        text.insert(at, 1, '@');
    // Passed through "%s" so that a percent sign in a path is not read as a format.
    fl_message("%s", text.c_str());
}

void toggle_auto_set()
{
    // The return value of the start below is dropped, so a second change has to be turned away
    // here to be noticed.
    if (auto_set_toggle_running()) {
        Show_Notice(say(Text::AutoSetStillWaiting, {{"item", label(Text::MenuAutoSet)}}), Notice::Stays);
        return;
    }
    const std::string port = platform::port_behind_name(progstatus.serial_port);
    if (port.empty() || port == "NONE") {
        Show_Notice(say(Text::ChoosePortFirst, {{"item", label(Text::MenuChoosePort)}}), Notice::Stays);
        return;
    }
    const AutoSetChoice choice = auto_set_choice_for_port_in_use();
    // Unknown stops here only where the plug-in set is available; elsewhere it goes on as "not
    // chosen", and the attempt itself reports the outcome.
    if (choice.state == AutoSetChoice::Unknown && auto_set_available()) {
        Show_Notice(as_sentence(choice.why), Notice::Stays);
        return;
    }
    const bool on = choice.state != AutoSetChoice::Chosen;
    // Shown before the start: on Windows the change finishes inside that call, and this notice
    // would then cover its result.
    Show_Notice(say(on ? Text::SettingUpAutoSet : Text::TakingAwayAutoSet, {{"port", printable(port)}}), Notice::Stays);
    start_auto_set_toggle(on, port, [on](const Toggle_Result& result) {
        Show_Notice(result.notice, Notice::Stays);
        // The window holds the port, so the radio is the window's to set (its own notice
        // follows), as for any chosen adapter that answers.
        if (result.done && on)
            Auto_Set_Chosen_Now(result.notice);
    });
}

void open_main_menu(int x, int y)
{
    const AutoSetChoice choice = auto_set_choice_for_port_in_use();
    Fl_Menu_Item items[] = {
        {label(Text::MenuChoosePort), PORT_WINDOW_KEY, nullptr, nullptr, 0, 0, 0, 0, 0},
        {label(Text::MenuAutoSet), 0, nullptr, nullptr,
         FL_MENU_TOGGLE | (choice.state == AutoSetChoice::Chosen ? FL_MENU_VALUE : 0), 0, 0, 0, 0},
        {label(Text::MenuAbout), 0, nullptr, nullptr, 0, 0, 0, 0, 0},
        {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    };
    // No pick matches none of the addresses below, and nothing happens.
    const Fl_Menu_Item* picked = window_controller().pick_from_menu(items, x, y);
    if (picked == &items[0])
        open_comms_dialog();
    else if (picked == &items[1])
        toggle_auto_set();
    else if (picked == &items[2])
        about();
}
