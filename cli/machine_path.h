// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's folder on the machine's PATH, for the Windows installer and uninstaller
// (--machine-path add|remove). The installer's own strings hold 1,024 characters, so a
// longer PATH would be cut; here it is edited whole. The edits are plain functions;
// machine_path_win32.cpp reads and writes the registry, machine_path_linux.cpp says there
// is nothing to edit. No toolkit here.
#pragma once

#include <ostream>
#include <string>

// Whether a PATH entry names `folder`: letters of either case, trailing backslashes, and
// double quotes around it make no difference (Windows reads them all as the same folder).
bool names_folder(const std::wstring& entry, const std::wstring& folder);

// `path` with `folder` as its last entry; unchanged when an entry names it already. A PATH
// that ends in ';' keeps that end after the new entry, so that removing it gives back the
// same characters.
std::wstring path_with(const std::wstring& path, const std::wstring& folder);

// `path` without the entries that name `folder`, each with one separator; everything else
// is kept as it was, character for character.
std::wstring path_without(const std::wstring& path, const std::wstring& folder);

// --machine-path add|remove: puts the folder of this program on the machine's PATH, or takes
// it off, and tells running programs that the environment changed. 0 done (or nothing to
// do); 1 not done, with one line on `err` saying why.
int machine_path(bool add, std::ostream& out, std::ostream& err);
