// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The user's language, through GNU gettext: the catalogues (zorvsetime.mo) in the locale folder
// beside the program, and the system's way of saying which language the user reads.
#pragma once

#include <string>

namespace platform {

// The text domain: the catalogues' file name, and the name the template is made for.
constexpr char TEXT_DOMAIN[] = "zorvsetime";

// Makes the program's messages follow the user's language: on Linux LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG, on Windows the user's UI languages. Only the messages and the
// character type follow it: times and numbers keep the C locale's form (English month names,
// a decimal point). `folder` overrides the locale folder (tests); "" is the program's own.
// A missing catalogue, folder or locale leaves English.
void use_users_language(const std::string& folder = "");

// Where the catalogues are looked for: share/locale beside the program's bin folder on Linux
// (the installed one, or the build's), locale beside the program on Windows.
std::string locale_folder();

// Whether every catalogue in `folder` (LL/LC_MESSAGES/zorvsetime.mo) is whole: its header
// right and every text it points to inside the file. gettext trusts a catalogue's offsets, so
// one cut short or overwritten could give garbage or read past its end; with one such, the
// program speaks English.
bool catalogues_whole(const std::string& folder);

// `english` in the user's language, as UTF-8; `english` itself where the catalogue has no
// entry for it, or no catalogue is in use. Never null. Each call names its literal, which
// tools/update-po extracts for the translators.
const char* translated(const char* english);
// The same for a text whose translation depends on where it is shown (gettext's msgctxt): a
// dialog's "Close" button and the port window's, which stays English.
const char* translated(const char* context, const char* english);

} // namespace platform
