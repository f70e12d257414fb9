// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's menu: a pop-up on a right-click, Shift+F10 or the Menu key, since the
// window has no room for a menu bar. "Choose port…", the plug-in set for the adapter behind
// the port in use, and "About ZORV Set Time".
#pragma once

#include <FL/Fl_Menu_Item.H>

#include <string>

// From cli/auto_set.h, which the toolkit's X11 headers cannot follow (Xlib's Status macro).
struct AutoSetPlaces;
struct AutoSetChoice;

// Where the menu reads whether an adapter is chosen (the window controller's menu_places).
AutoSetPlaces& menu_auto_set_places();

// Opens the menu at (x, y) of the main window, its check item read afresh, and does what
// is picked.
void open_main_menu(int x, int y);
// The keys that open the menu from the keyboard: Shift+F10 and the Menu key.
bool is_menu_key(int key, int state);

// The check item's state for the port in use, as --auto-set status reads it.
AutoSetChoice auto_set_choice_for_port_in_use();
// "Set the radio whenever it is plugged in", picked: ticks or unticks it for the port in
// use, without blocking the window; the result comes as a notice.
void toggle_auto_set();
// The About window's text: version, licence, where the settings are kept, and the README.
std::string about_text();
