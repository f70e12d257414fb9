// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// --auto-set on Windows, for the user who runs it and without administrator rights: a value
// in the user's Run key starts a watcher at log-on (zorvsetime.exe --watch, the windowed
// build: no console, no window). The watcher hears of ports through WM_DEVICECHANGE and a
// rescan of SERIALCOMM every 2 s, and sets the radio when it appears, once at log-on when it
// is there, and again every --every minutes while it stays. It knows the radio by its USB
// identity where the adapter has a serial number, else by its COM name. One watcher a user
// (a named mutex); a named event ends it. What it last did is kept under the user's
// Software\zorvsetime\auto-set, for `status`.

#include "cli/auto_set.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include <windows.h>

#include "platform/platform.h"
#include "platform/serial_devices.h"
#include "radio/messages.h"
#include "text/catalogue.h"
#include "radio/session.h"
#include "serial/comport.h"

namespace {

const wchar_t RUN_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t RUN_VALUE[] = L"zorvsetime";
const char RUN_KEY_SHOWN[] = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t PROGRAM_KEY[] = L"Software\\zorvsetime";
const wchar_t STATE_KEY[] = L"Software\\zorvsetime\\auto-set";

// How often the watcher looks at SERIALCOMM when no word comes, and how soon after word of
// a device it looks again (a port may be listed a moment after its device arrives).
const DWORD RESCAN_MS = 2000, AFTER_WORD_MS = 250;
// How long after a failed try (a silent radio, a clock not synchronised, the port held by
// the window) it tries again while the radio stays: never more than once a second.
const ULONGLONG RETRY_MS = 20000;
// How long `on` waits for the started watcher's first word, and `off` for it to end.
const DWORD FIRST_WORD_MS = 15000, END_MS = 5000;
// How the watcher's word on a set that went out begins, in the registry between the watcher
// and `on`: a stored word, not a sentence, so it stays as it is.
const std::string SET_WORD = "set the radio at ";

std::wstring wide(const std::string& s)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? size_t(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
    w.pop_back();
    return w;
}

std::string narrow(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? size_t(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    s.pop_back();
    return s;
}

// The user's name, as a word for the names of the mutex and the event.
std::string user_word()
{
    wchar_t name[257] = {};
    DWORD size = 257;
    std::string word = GetUserNameW(name, &size) ? narrow(name) : "";
    for (char& c : word)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return word;
}

std::string mutex_name()
{
    return "Global\\zorvsetime-watch-" + user_word();
}

std::string stop_name()
{
    return "Global\\zorvsetime-watch-stop-" + user_word();
}

bool watcher_running()
{
    HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, wide(mutex_name()).c_str());
    if (m)
        CloseHandle(m);
    return m != nullptr;
}

// A string value of a key of the user's, "" when there is none.
std::string read_value(const wchar_t* key, const wchar_t* value)
{
    wchar_t data[2048] = {};
    DWORD type = 0, size = sizeof data - sizeof(wchar_t);
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != 0)
        return "";
    LONG r = RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(k);
    return r == 0 && type == REG_SZ ? narrow(data) : "";
}

bool write_value(const wchar_t* key, const wchar_t* value, const std::string& text)
{
    HKEY k;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) != 0)
        return false;
    const std::wstring w = wide(text);
    LONG r = RegSetValueExW(k, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                            DWORD((w.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return r == 0;
}

bool delete_value(const wchar_t* key, const wchar_t* value)
{
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &k) != 0)
        return true;
    LONG r = RegDeleteValueW(k, value);
    RegCloseKey(k);
    return r == 0 || r == ERROR_FILE_NOT_FOUND;
}

bool com_name(const std::string& s)
{
    if (s.size() < 4 || s.size() > 6 || (s.compare(0, 3, "COM") != 0 && s.compare(0, 3, "com") != 0))
        return false;
    return s.find_first_not_of("0123456789", 3) == std::string::npos && s[3] != '0';
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(toupper(static_cast<unsigned char>(c)));
    return s;
}

// The identity the watcher is given: "vid:pid:serial", each part checked.
bool parse_usb(const std::string& text, platform::UsbIdentity& id)
{
    const size_t a = text.find(':'), b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos)
        return false;
    id.vendor = text.substr(0, a);
    id.product = text.substr(a + 1, b - a - 1);
    id.serial = text.substr(b + 1);
    auto hex4 = [](const std::string& s) {
        return s.size() == 4 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    return hex4(id.vendor) && hex4(id.product) && platform::safe_device_word(id.serial);
}

std::string utc_text(time_t t)
{
    char when[32] = "?";
    if (const tm* utc = gmtime(&t))
        strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", utc);
    return std::string(when) + " UTC";
}

// The folder of this program, where the windowed build lies beside the console one.
std::string program_folder()
{
    wchar_t path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2)
        return "";
    std::wstring p(path, n);
    return narrow(p.substr(0, p.find_last_of(L"\\/") + 1));
}

bool file_exists(const std::string& path)
{
    DWORD a = GetFileAttributesW(wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The program a Run entry starts: the text between its first two quotes.
std::string entry_program(const std::string& entry)
{
    if (entry.empty() || entry[0] != '"')
        return entry.substr(0, entry.find(' '));
    const size_t end = entry.find('"', 1);
    return end == std::string::npos ? "" : entry.substr(1, end - 1);
}

// Asks the running watcher to end, and waits for it: true when none runs afterwards.
bool end_watcher()
{
    if (!watcher_running())
        return true;
    if (HANDLE stop = OpenEventW(EVENT_MODIFY_STATE, FALSE, wide(stop_name()).c_str())) {
        SetEvent(stop);
        CloseHandle(stop);
    }
    for (DWORD waited = 0; waited < END_MS; waited += 50) {
        if (!watcher_running())
            return true;
        Sleep(50);
    }
    return !watcher_running();
}

bool start_watcher(const std::string& command)
{
    std::wstring line = wide(command);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

std::string every_text(int minutes)
{
    return minutes == 1 ? say(Text::EveryMinute) : say(Text::EveryMinutes, {{"n", std::to_string(minutes)}});
}

// ---- the watcher ----

// The radio's port now: the listed port with its USB identity, or its COM name; "" when absent.
std::string radio_port(const AutoSetRequest& r, const platform::UsbIdentity& usb)
{
    for (const platform::ListedPort& p : platform::listed_serial_ports()) {
        if (!usb.vendor.empty() && p.usb.vendor == usb.vendor && p.usb.product == usb.product &&
            p.usb.serial == usb.serial)
            return p.name;
        if (usb.vendor.empty() && p.name == upper(r.port))
            return p.name;
    }
    return "";
}

// The last set by either, the watcher or the window.
time_t last_set()
{
    const time_t mine = auto_set_last_set(true), window = auto_set_last_set(false);
    return mine > window ? mine : window;
}

int watch(const AutoSetRequest& r, const AutoSetSystem& system)
{
    platform::UsbIdentity usb;
    if ((!r.usb.empty() && !parse_usb(r.usb, usb)) || !com_name(r.port))
        return 2; // not a command line --auto-set on writes; nothing to say it to
    HANDLE mutex = CreateMutexW(nullptr, TRUE, wide(mutex_name()).c_str());
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex)
            CloseHandle(mutex);
        return 0; // this user's watcher runs already
    }
    platform::DeviceChanges changes(stop_name());
    // The device manager is asked again only when the list of names changed or word came:
    // a rescan that finds the same names costs one registry read.
    std::vector<std::string> names;
    std::string port;
    bool looked = false;
    bool present = false;
    ULONGLONG due = 0; // when to set the radio next while it is there
    DWORD wait_ms = 0;
    int quick = 0;     // looks left at AFTER_WORD_MS after word of a device
    for (;;) {
        const platform::DeviceChanges::Wake wake = changes.wait(wait_ms);
        if (wake == platform::DeviceChanges::Stopped)
            break;
        if (wake == platform::DeviceChanges::Changed)
            quick = int(RESCAN_MS / AFTER_WORD_MS);
        std::vector<std::string> now_listed = platform::listed_serial_port_names();
        if (!looked || wake == platform::DeviceChanges::Changed || now_listed != names) {
            names = std::move(now_listed);
            port = radio_port(r, usb);
            looked = true;
        }
        const ULONGLONG now = GetTickCount64();
        if (port.empty()) {
            present = false;
        } else if (present && now >= due && !auto_set_due_now(last_set(), r.every_minutes, time(nullptr), false)) {
            // Set since by the window that held the port: one rule with it, the next set
            // --every minutes after that one. (A radio that appears is always set.)
            const time_t left = last_set() + time_t(r.every_minutes) * 60 - time(nullptr);
            due = now + ULONGLONG(left > 1 ? left : 1) * 1000;
        } else if (!present || now >= due) {
            present = true;
            // The window that holds the port sets the radio itself (one owner): left to it,
            // as done, until --every comes round again.
            int status = 0;
            std::string said;
            if (platform::port_claimed(comport::port_path(port), platform::PortRole::Window)) {
                said = as_sentence(left_to_window_text(port));
            } else {
                std::ostringstream err;
                status = system.set_now(port, false, err);
                said = err.str();
            }
            if (status == 0 && said.empty()) {
                const std::string set = utc_text(time(nullptr)) + " on " + port;
                write_value(STATE_KEY, L"LastSet", set);
                auto_set_record_set(time(nullptr), true);
                said = SET_WORD + set;
            }
            while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
                said.pop_back();
            write_value(STATE_KEY, L"LastResult", said);
            due = status == 0 ? (r.every_minutes ? now + ULONGLONG(r.every_minutes) * 60000 : ~0ULL) : now + RETRY_MS;
        }
        wait_ms = quick > 0 ? (--quick, AFTER_WORD_MS) : RESCAN_MS;
        if (present && due != ~0ULL) {
            const ULONGLONG now_ = GetTickCount64(), left = due > now_ ? due - now_ : 0;
            wait_ms = DWORD(left < wait_ms ? left : wait_ms);
        }
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
}

// ---- the commands ----

int turn_on(const AutoSetRequest& r, std::ostream& out, std::ostream& err, const AutoSetSystem& system)
{
    std::string port = r.port.empty() ? system.saved_port(err) : r.port;
    if (port.empty())
        return 1;
    if (!com_name(port)) {
        report_failure(err, say(Text::WinPortNotCom, {{"port", printable(port)}}));
        return 1;
    }
    port = upper(port);
    const std::string folder = program_folder(), program = folder + "zorvsetime.exe";
    if (folder.empty() || !file_exists(program)) {
        report_failure(err, say(Text::WinProgramMissing, {{"program", printable(program)}}));
        return 1;
    }
    const platform::ListedPort listed = platform::listed_serial_port(port);
    std::string command = "\"" + program + "\" --watch --port " + port;
    const bool by_usb = !listed.usb.vendor.empty() && platform::safe_device_word(listed.usb.serial);
    if (by_usb)
        command += " --usb " + listed.usb.vendor + ":" + listed.usb.product + ":" + listed.usb.serial;
    if (r.every_minutes)
        command += " --every " + std::to_string(r.every_minutes);

    // A watcher that runs with other settings ends first.
    if (!end_watcher()) {
        report_failure(err, say(Text::WinWatcherDidNotEnd, {{"seconds", std::to_string(END_MS / 1000)}}));
        return 1;
    }
    if (!write_value(RUN_KEY, RUN_VALUE, command)) {
        report_failure(err, say(Text::WinRunNotWritten, {{"key", RUN_KEY_SHOWN}}));
        return 1;
    }
    out << say(Text::WinRegistered, {{"key", RUN_KEY_SHOWN}, {"command", command}}) << "\n";
    if (by_usb)
        out << say(Text::WinKnownBySerial,
                   {{"serial", listed.usb.serial}, {"vendor", listed.usb.vendor}, {"product", listed.usb.product}})
            << "\n";
    else
        out << say(listed.name.empty() ? Text::WinKnownByNameAbsent : Text::WinKnownByName, {{"port", port}}) << "\n";
    if (r.every_minutes)
        out << say(Text::WinSetAgain, {{"every", every_text(r.every_minutes)}}) << "\n";
    out.flush();

    // Asked to set it now whatever the clock says: done here, before the watcher starts.
    if (r.force && !radio_port(AutoSetRequest{AutoSetRequest::Watch, port}, listed.usb).empty()) {
        std::ostringstream set_err;
        const int set = system.set_now(radio_port(AutoSetRequest{AutoSetRequest::Watch, port}, listed.usb), true, set_err);
        if (!start_watcher(command))
            report_failure(err, say(Text::WinWatcherNotStarted));
        if (set != 0)
            err << set_err.str() << std::flush;
        return set == 0 ? 0 : 1;
    }
    // The watcher sets the radio now if it is there: its first word is the answer.
    delete_value(STATE_KEY, L"LastResult");
    if (!start_watcher(command)) {
        report_failure(err, say(Text::WinWatcherNotStarted));
        return 1;
    }
    if (listed.name.empty() && radio_port(AutoSetRequest{AutoSetRequest::Watch, port}, listed.usb).empty()) {
        out << say(Text::WinPortNotThereNow, {{"port", port}}) << std::endl;
        return 0;
    }
    std::string said;
    for (DWORD waited = 0; waited < FIRST_WORD_MS && said.empty(); waited += 100) {
        Sleep(100);
        said = read_value(STATE_KEY, L"LastResult");
    }
    if (said.compare(0, SET_WORD.size(), SET_WORD) == 0) {
        out << say(Text::WinWatcherSet, {{"when", said.substr(SET_WORD.size())}}) << std::endl;
        return 0;
    }
    if (said == as_sentence(left_to_window_text(port))) {
        // The watcher's "nothing to do here" is its own: for the one who turned it on, the
        // window sets the radio.
        out << set_by_window_text(port) << std::endl;
        return 0;
    }
    if (said.compare(0, 12, "zorvsetime: ") == 0)
        said.erase(0, 12);
    while (!said.empty() && said.back() == '.')
        said.pop_back();
    report_failure(err, say(Text::WinNotSetNow, {{"reason", said.empty() ? say(Text::WinNoWord) : said}}));
    return 1;
}

int turn_off(std::ostream& out, std::ostream& err)
{
    const std::string entry = read_value(RUN_KEY, RUN_VALUE);
    const bool was_running = watcher_running();
    if (!delete_value(RUN_KEY, RUN_VALUE)) {
        report_failure(err, say(Text::WinEntryNotRemoved, {{"key", RUN_KEY_SHOWN}}));
        return 1;
    }
    const bool ended = end_watcher();
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, PROGRAM_KEY, 0, KEY_ALL_ACCESS, &k) == 0) {
        RegDeleteKeyW(k, L"auto-set");
        RegCloseKey(k);
    }
    platform::drop_settings_key_if_empty(); // unless a setting is left in it
    if (entry.empty() && !was_running) {
        out << say(Text::WinNoWatcher) << std::endl;
        return 0;
    }
    if (!entry.empty())
        out << say(Text::WinRemoved, {{"key", RUN_KEY_SHOWN}, {"entry", printable(entry)}}) << "\n";
    if (was_running && ended)
        out << say(Text::WinWatcherEnded) << "\n";
    out.flush();
    if (!ended) {
        report_failure(err, say(Text::WinWatcherDidNotEndOff, {{"seconds", std::to_string(END_MS / 1000)}}));
        return 1;
    }
    return 0;
}

int status(std::ostream& out)
{
    const std::string entry = read_value(RUN_KEY, RUN_VALUE);
    const bool running = watcher_running();
    if (entry.empty())
        out << say(Text::WinNoWatcherHint) << "\n";
    else
        out << say(Text::WinRegisteredEntry, {{"key", RUN_KEY_SHOWN}, {"entry", printable(entry)}}) << "\n";
    const std::string program = entry_program(entry);
    if (!entry.empty() && !file_exists(program))
        out << say(Text::WinProgramGone, {{"program", printable(program)}}) << "\n";
    out << say(running ? Text::WinWatcherRunning : entry.empty() ? Text::WinNoWatcherRunning : Text::WinWatcherNotRunning)
        << "\n";
    const std::string last = read_value(STATE_KEY, L"LastSet"), result = read_value(STATE_KEY, L"LastResult");
    if (!last.empty())
        out << say(Text::WinLastSet, {{"when", printable(last)}}) << "\n";
    else if (!entry.empty())
        out << say(Text::WinNotSetYet) << "\n";
    if (!result.empty() && result.compare(0, SET_WORD.size(), SET_WORD) != 0)
        out << say(Text::WinLastTry, {{"result", printable(result)}}) << "\n";
    out << say(Text::ClockLine, {{"clock", clock_health_text(platform::clock_health())}}) << std::endl;
    return 0;
}

} // namespace

time_t auto_set_last_set(bool by_watcher)
{
    const std::string at = read_value(STATE_KEY, by_watcher ? L"LastSetTime" : L"WindowSetTime");
    if (at.empty() || at.size() > 12 || at.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const time_t when = time_t(std::stoll(at));
    return when <= time(nullptr) ? when : 0; // one ahead of the clock (set back since) says nothing
}

void auto_set_record_set(time_t when, bool by_watcher)
{
    write_value(STATE_KEY, by_watcher ? L"LastSetTime" : L"WindowSetTime", std::to_string(static_cast<long long>(when)));
}

int installer_watcher(bool start, std::ostream&, std::ostream& err)
{
    if (!start) {
        if (end_watcher())
            return 0;
        report_failure(err, say(Text::WinWatcherDidNotEndOff, {{"seconds", std::to_string(END_MS / 1000)}}));
        return 1;
    }
    const std::string entry = read_value(RUN_KEY, RUN_VALUE);
    if (entry.empty() || watcher_running() || !file_exists(entry_program(entry)))
        return 0; // none registered, one runs, or it names a copy that is gone
    if (start_watcher(entry))
        return 0;
    report_failure(err, say(Text::WinWatcherNotStarted));
    return 1;
}

bool auto_set_available()
{
    return true;
}

bool auto_set_is_watcher()
{
    return true;
}

AutoSetPlaces auto_set_places()
{
    return {};
}

AutoSetSystem auto_set_system(std::function<std::string(std::ostream&)> saved_port,
                              std::function<int(const std::string&, bool, std::ostream&)> set_now)
{
    AutoSetSystem s;
    s.is_root = [] { return false; };
    s.run = [](const std::vector<std::string>&, std::string&) { return -1; };
    s.saved_port = std::move(saved_port);
    s.set_now = std::move(set_now);
    return s;
}

// The word after `option` in the Run entry the user's watcher is registered with, "" without it.
std::string entry_word_after(const std::string& entry, const std::string& option)
{
    const size_t at = entry.find(" " + option + " ");
    return at == std::string::npos ? "" : entry.substr(at + option.size() + 2, entry.find(' ', at + option.size() + 2) -
                                                                                  (at + option.size() + 2));
}

bool auto_set_chosen(const std::string& port, const AutoSetPlaces&)
{
    // The port the user's watcher is registered for, or the adapter by its USB identity.
    const std::string entry = read_value(RUN_KEY, RUN_VALUE);
    auto word_after = [&](const std::string& option) { return entry_word_after(entry, option); };
    std::string name = port;
    for (const char* prefix : {"\\\\.\\", "//./"})
        if (name.compare(0, strlen(prefix), prefix) == 0)
            name.erase(0, strlen(prefix));
    if (entry.empty() || !com_name(name))
        return false;
    platform::UsbIdentity usb;
    if (parse_usb(word_after("--usb"), usb)) {
        const platform::UsbIdentity here = platform::listed_serial_port(upper(name)).usb;
        return here.vendor == usb.vendor && here.product == usb.product && here.serial == usb.serial;
    }
    return upper(word_after("--port")) == upper(name);
}

int auto_set(const AutoSetRequest& r, std::ostream& out, std::ostream& err, const AutoSetPlaces&,
             const AutoSetSystem& system)
{
    switch (r.action) {
    case AutoSetRequest::On:
        return turn_on(r, out, err, system);
    case AutoSetRequest::Off:
        return turn_off(out, err);
    case AutoSetRequest::Status:
        return status(out);
    case AutoSetRequest::Watch:
        break;
    }
    return watch(r, system);
}

AutoSetChoice auto_set_choice(const std::string& port, const AutoSetPlaces& places)
{
    // The user's own watcher registration is the record, as --auto-set status reads it.
    if (port.empty() || port == "NONE")
        return {AutoSetChoice::Unknown, say(Text::NoPortIsChosen)};
    if (!auto_set_chosen(port, places))
        return {AutoSetChoice::NotChosen, ""};
    const std::string every = entry_word_after(read_value(RUN_KEY, RUN_VALUE), "--every");
    const int minutes = every.size() >= 1 && every.size() <= 4 && every.find_first_not_of("0123456789") == std::string::npos
                            ? std::stoi(every)
                            : 0;
    return {AutoSetChoice::Chosen, "", minutes <= AUTO_SET_EVERY_MAX ? minutes : 0};
}
