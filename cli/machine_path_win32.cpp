// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The machine's PATH is the value "Path" of the system environment's registry key. Its type
// (REG_EXPAND_SZ, which keeps %SystemRoot% and the like unexpanded) and its closing nulls are
// written back as they were read.

#include "cli/machine_path.h"

#include <windows.h>

#include <vector>

#include "radio/messages.h"
#include "text/catalogue.h"

namespace {

// Adds the running program's folder to the machine's PATH in the registry, or takes it off, as one
// read, edit and write on a single open key. The folder comes from the program's own file name,
// path_with or path_without makes the edit, and the value is written only when the edit changed
// it. Failed registry calls go through system_error, which turns their code into text for the
// message. Windows are told of the change only after the write has succeeded.
const wchar_t ENVIRONMENT_KEY[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

std::string narrow(const std::wstring& w)
{
    // The first call only measures. The length is passed, so no terminator is counted or
    // converted; an empty text gives n = 0 and so an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::string system_error(LONG code)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, so
    // LocalFree must release it. On failure `text` stays null, and the number is reported instead.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = text ? text : L"";
    LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.' || w.back() == L' '))
        w.pop_back();
    return w.empty() ? say(Text::SystemErrorNumber, {{"code", std::to_string(code)}}) : narrow(w);
}

// The folder this program was started from, without its last backslash.
std::wstring own_folder()
{
    std::vector<wchar_t> buf(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    std::wstring path(buf.data(), n);
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? L"" : path.substr(0, slash);
}

} // namespace

int machine_path(bool add, std::ostream& out, std::ostream& err)
{
    const std::wstring folder = own_folder();
    if (folder.empty()) {
        report_failure(err, say(Text::MachinePathNoFolder));
        return 1;
    }
    HKEY key;
    // Both rights are asked for at once, so an account that may not write stops here, before
    // anything is read.
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, ENVIRONMENT_KEY, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (rc != ERROR_SUCCESS) {
        report_failure(err, say(Text::MachinePathCannotOpen, {{"reason", system_error(rc)}}));
        return 1;
    }
    struct Close {
        HKEY k;
        ~Close() { RegCloseKey(k); }
    } close{key};

    // These values stand when there is no Path yet: the new one is then written as REG_EXPAND_SZ
    // with one closing null.
    DWORD type = REG_EXPAND_SZ, size = 0;
    std::wstring path;
    size_t nulls = 1;
    rc = RegQueryValueExW(key, L"Path", nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            report_failure(err, say(Text::MachinePathNotText));
            return 1;
        }
        std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = DWORD(buf.size() * sizeof(wchar_t));
        rc = RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got);
        if (rc == ERROR_SUCCESS) {
            path.assign(buf.data(), got / sizeof(wchar_t));
            // Closing nulls are counted as they come off, since one left in place would end the
            // text before an entry appended after it. A value stored without any is written back
            // without.
            for (nulls = 0; !path.empty() && path.back() == L'\0'; ++nulls)
                path.pop_back();
        }
    } else if (rc == ERROR_FILE_NOT_FOUND) {
        rc = ERROR_SUCCESS;
    }
    if (rc != ERROR_SUCCESS) {
        report_failure(err, say(Text::MachinePathCannotRead, {{"reason", system_error(rc)}}));
        return 1;
    }

    const std::wstring changed = add ? path_with(path, folder) : path_without(path, folder);
    if (changed == path) {
        out << say(add ? Text::MachinePathHoldsAlready : Text::MachinePathLacksAlready, {{"folder", narrow(folder)}})
            << std::endl;
        return 0;
    }
    std::wstring data = changed + std::wstring(nulls, L'\0');
    rc = RegSetValueExW(key, L"Path", 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        DWORD(data.size() * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) {
        report_failure(err, say(Text::MachinePathCannotChange, {{"reason", system_error(rc)}}));
        return 1;
    }
    // Explorer and the programs it starts from now on read the new PATH; a window that does
    // not answer within a few seconds is not waited for.
    DWORD_PTR ignored;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
    out << say(add ? Text::MachinePathAdded : Text::MachinePathRemoved, {{"folder", narrow(folder)}}) << std::endl;
    return 0;
}
