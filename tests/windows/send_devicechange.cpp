// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Plays the part of a serial driver that has just made or removed a port: sends
// WM_DEVICECHANGE (arrival, or removal with "remove") to every window of the watcher's
// hidden class. Exit status 0 when one was found, 1 when none.
#include <cstring>
#include <string>

#include <windows.h>

#include "platform/serial_devices.h"

int main(int argc, char** argv)
{
    const WPARAM what = argc > 1 && strcmp(argv[1], "remove") == 0 ? 0x8004 : 0x8000;
    const std::string name = platform::DEVICE_WINDOW_CLASS;
    const std::wstring cls(name.begin(), name.end());
    int sent = 0;
    for (HWND w = FindWindowExW(nullptr, nullptr, cls.c_str(), nullptr); w;
         w = FindWindowExW(nullptr, w, cls.c_str(), nullptr), ++sent)
        SendMessageTimeoutW(w, WM_DEVICECHANGE, what, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
    return sent ? 0 : 1;
}
