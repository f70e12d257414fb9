// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Windows: the menu's plug-in set runs in-process (app/auto_set_toggle_win32.cpp), so no
// program is run beside this one: none starts.

#include "platform/child_process.h"

#include <windows.h>

namespace platform {

ChildProcess::ChildProcess(const std::vector<std::string>&) {}

ChildProcess::~ChildProcess() = default;

ChildProcess::Read ChildProcess::read_output(std::string&, size_t)
{
    return Ended;
}

bool ChildProcess::exited(int& status)
{
    status = -1;
    return true;
}

std::string own_program()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : "zorvsetime";
}

} // namespace platform
