// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/language.h"

#include <windows.h>

#include <clocale>
#include <string>

#ifdef ZORV_NLS
#include <libintl.h>
#endif

namespace platform {

std::string locale_folder()
{
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2)
        return "locale";
    std::wstring folder(path, n);
    const size_t slash = folder.find_last_of(L"\\/");
    folder = folder.substr(0, slash == std::wstring::npos ? 0 : slash + 1);
    // Installed or unpacked: locale\ beside the program; in the build: bin\..\share\locale.
    const DWORD beside = GetFileAttributesW((folder + L"locale").c_str());
    const DWORD built = GetFileAttributesW((folder + L"..\\share\\locale").c_str());
    const bool in_build = beside == INVALID_FILE_ATTRIBUTES && built != INVALID_FILE_ATTRIBUTES &&
                          (built & FILE_ATTRIBUTE_DIRECTORY);
    folder += in_build ? L"..\\share\\locale" : L"locale";
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(bytes > 0 ? size_t(bytes) : 0, '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, &utf8[0], bytes, nullptr, nullptr);
    if (!utf8.empty())
        utf8.pop_back(); // the terminator
    return utf8;
}

void use_users_language(const std::string& folder)
{
    // The console shows what the program writes, UTF-8 in every language.
    SetConsoleOutputCP(CP_UTF8);
#ifdef ZORV_NLS
    // libintl reads the user's UI languages itself (and LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    // where they are set). The C runtime's own categories stay as they are: times and numbers
    // keep their C form, and the catalogue is asked for UTF-8, which the window draws.
    setlocale(LC_MESSAGES, "");
    // A damaged catalogue is never read: a folder with none in it gives English.
    std::string where = folder.empty() ? locale_folder() : folder;
    if (!catalogues_whole(where))
        where += "\\nonexistent";
    // libintl on Windows takes a folder in the ANSI code page; the wide call takes any name.
    const int chars = MultiByteToWideChar(CP_UTF8, 0, where.c_str(), -1, nullptr, 0);
    std::wstring wide(chars > 0 ? size_t(chars) : 0, L'\0');
    if (chars > 0)
        MultiByteToWideChar(CP_UTF8, 0, where.c_str(), -1, &wide[0], chars);
    wbindtextdomain(TEXT_DOMAIN, wide.c_str());
    bind_textdomain_codeset(TEXT_DOMAIN, "UTF-8");
    textdomain(TEXT_DOMAIN);
#else
    (void)folder;
#endif
}

} // namespace platform
