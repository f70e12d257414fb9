// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The platform seam over Windows: %USERPROFILE%, COM0 to COM254 described by SetupAPI, the
// precise system time, waits that wake within a millisecond, and the time service's word on
// the clock (w32time.dll, loaded when asked).

#include "platform/platform.h"

#include "platform/serial_devices.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <windows.h>
#include <timeapi.h>

namespace platform {

const char HOME_VARIABLE[] = "USERPROFILE";
const char EXAMPLE_PORT[] = "COM3";
const char PORT_WORD[] = "COMn";
const bool COM_PORT_NAMES = true;

std::string data_folder(const std::string& name)
{
    const char* profile = getenv(HOME_VARIABLE);
    if (!profile || !*profile)
        return "";
    std::string path = profile;
    if (path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += name + '\\';
    if (!CreateDirectoryA(path.c_str(), nullptr)) {
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return "";
        DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return ""; // the name is taken by a file
    }
    return path;
}

std::string find_data_folder(const std::string& name, HomeProblem* why, std::string* home)
{
    const char* env = getenv(HOME_VARIABLE);
    *why = HomeProblem::NotSet;
    *home = env ? env : "";
    if (home->empty())
        return "";
    DWORD attributes = GetFileAttributesA(home->c_str());
    *why = HomeProblem::Unreadable;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "";
    *why = HomeProblem::Usable;
    const char last = home->back();
    return *home + (last == '\\' || last == '/' ? "" : "\\") + name + '\\';
}

void keep_out_of_home() {}

void open_standard_streams() {}

std::string serial_port_folder()
{
    return "";
}

std::vector<std::string> serial_port_candidates(const std::string&, const std::string&)
{
    // The ports' drivers enter each port they make in SERIALCOMM: read, never probed.
    std::vector<std::string> names;
    for (const std::string& name : listed_serial_port_names()) {
        // A name that shows as it is and that the serial device can open: letters and digits.
        bool plain = !name.empty() && name.size() <= 32;
        for (char c : name)
            plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        if (plain && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

PortDevice serial_port_device(const std::string& device, const std::string&)
{
    return listed_serial_port(device).device;
}

bool serial_port_plugged_in(const std::string& device, const std::string&)
{
    return listed_serial_port(device).plugged_in;
}

bool serial_port_absent(const std::string&, const std::string&)
{
    return false;
}

std::string serial_port_sysroot()
{
    return "";
}

std::string serial_port_group(const std::string&)
{
    // Windows reports a port that another program holds as access denied (Busy), so this
    // is a policy of the machine's owner.
    return "";
}

std::string device_node_id(const std::string&)
{
    return "";
}

std::vector<PortHolder> port_lockers(const std::string&)
{
    return {};
}

std::vector<PortHolder> port_holders(const std::string&)
{
    // Windows does not tell other programs who holds a port.
    return {};
}

namespace {

// The mark's name for the port `path` ("COM5", "\\.\COM5") in `role`: a mutex of this
// log-on session, where the window and the plug-in watcher both run.
std::string claim_name(const std::string& path, PortRole role)
{
    std::string port = path;
    for (const char* prefix : {"\\\\.\\", "//./"})
        if (port.compare(0, strlen(prefix), prefix) == 0)
            port.erase(0, strlen(prefix));
    if (port.empty() || port.size() > 64)
        return "";
    for (char& c : port) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c == '\\')
            c = '_'; // not allowed in a kernel object's name
    }
    return "Local\\zorvsetime-port-" + port + (role == PortRole::Window ? "-window" : "-set-time");
}

} // namespace

void PortClaim::release()
{
    if (mark == -1)
        return;
    // The mutex goes with its last handle.
    CloseHandle(reinterpret_cast<HANDLE>(mark));
    mark = -1;
}

void remove_marks_now() {}

void use_mark_folder(const std::string&) {}

PortClaim claim_port(const std::string& path, PortRole role)
{
    PortClaim claim;
    const std::string name = claim_name(path, role);
    if (name.empty())
        return claim;
    HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!h)
        return claim;
    claim.mark = reinterpret_cast<intptr_t>(h);
    claim.name = name;
    return claim;
}

bool port_claimed(const std::string& path, PortRole role, std::vector<std::string>*)
{
    const std::string name = claim_name(path, role);
    if (name.empty())
        return false;
    HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    if (!h)
        return false;
    CloseHandle(h);
    return true;
}

// A hidden top-level window of our own receives WM_DEVICECHANGE: the system sends it
// (a port's arrival and removal are broadcast to top-level windows; the COM-port interface's
// by the notification asked for below), and the toolkit's message loop dispatches it here.
struct PortEvents::Impl {
    std::function<void()> changed;
    HWND window = nullptr;
    HDEVNOTIFY notify = nullptr;
};

namespace {

const char* const PORT_EVENTS_CLASS = DEVICE_WINDOW_CLASS;
constexpr UINT DEVICE_CHANGE = 0x0219; // WM_DEVICECHANGE
constexpr WPARAM DEVICE_ARRIVAL = 0x8000, DEVICE_REMOVE_COMPLETE = 0x8004, DEVICE_NODES_CHANGED = 0x0007;

// DEV_BROADCAST_DEVICEINTERFACE_A, for the COM-port interface class.
struct DeviceInterfaceFilter {
    DWORD size;
    DWORD device_type; // 5: a device interface
    DWORD reserved;
    GUID class_guid;
    char name[1];
};
// GUID_DEVINTERFACE_COMPORT
const GUID COM_PORT_INTERFACE = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

LRESULT CALLBACK port_events_procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == DEVICE_CHANGE && (w == DEVICE_ARRIVAL || w == DEVICE_REMOVE_COMPLETE || w == DEVICE_NODES_CHANGED)) {
        auto* impl = reinterpret_cast<PortEvents::Impl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (impl && impl->changed)
            impl->changed();
        return TRUE;
    }
    return DefWindowProcA(window, message, w, l);
}

} // namespace

const char DEVICE_WINDOW_CLASS[] = "zorvsetime port events";

PortEvents::PortEvents(std::function<void()> changed) : impl(new Impl{std::move(changed)})
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = port_events_procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = PORT_EVENTS_CLASS;
    RegisterClassA(&wc); // fails harmlessly when a second one registers it again
    impl->window = CreateWindowExA(0, PORT_EVENTS_CLASS, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   wc.hInstance, nullptr);
    if (!impl->window)
        return;
    SetWindowLongPtrA(impl->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl));
    DeviceInterfaceFilter filter{};
    filter.size = sizeof filter;
    filter.device_type = 5;
    filter.class_guid = COM_PORT_INTERFACE;
    impl->notify = RegisterDeviceNotificationA(impl->window, &filter, 0 /* DEVICE_NOTIFY_WINDOW_HANDLE */);
}

PortEvents::~PortEvents()
{
    if (impl->notify)
        UnregisterDeviceNotification(impl->notify);
    if (impl->window)
        DestroyWindow(impl->window);
    delete impl;
}

int PortEvents::descriptor() const
{
    return -1;
}

void PortEvents::take() {}

// Windows keeps no udev, no device links and no usbfs: a COM name is the only name.
std::vector<AdapterWithoutPort> serial_adapters_without_port(const std::string&)
{
    return driverless_serial_adapters();
}

// Windows keeps no udev and no device links: a COM name is the only name.
std::string udev_data_folder()
{
    return "";
}

std::string UdevRecord::property(const std::string&) const
{
    return "";
}

UdevRecord udev_record(const std::string&, const std::string&, const std::string&)
{
    return {};
}

UsbDevice usb_device(const std::string&, const std::string&)
{
    return {};
}

std::string stable_port_name(const std::string& device, const std::string&, const std::string&, const std::string&)
{
    return device;
}

std::string port_behind_name(const std::string& name)
{
    return name;
}

UtcTime utc_time()
{
    // 100 ns steps since 1601-01-01; GetSystemTimeAsFileTime would tick only every 15.6 ms.
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    uint64_t ticks = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const uint64_t unix_epoch = 116444736000000000ULL;
    uint64_t since = ticks - unix_epoch;
    return UtcTime{static_cast<int64_t>(since / 10000000ULL), static_cast<int32_t>((since % 10000000ULL) * 100)};
}

namespace {

// What is left until `t`, in the 100 ns steps of Windows' timers.
int64_t steps_until(UtcTime t)
{
    const UtcTime now = utc_time();
    return (t.sec - now.sec) * 10000000 + (t.nsec - now.nsec) / 100;
}

// A waitable timer that wakes within about a millisecond of its time (Windows 10 version 1803
// and later); false where the system makes only timers on its tick, 15.6 ms by default.
bool make_timer(HANDLE* timer)
{
    const DWORD HIGH_RESOLUTION = 0x2; // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    *timer = CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (*timer)
        return true;
    *timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return false;
}

} // namespace

void sleep_until(UtcTime t)
{
    int64_t left = steps_until(t);
    if (left <= 0)
        return;
    HANDLE timer;
    // Without a high-resolution timer the tick is made 1 ms for the length of the wait only:
    // a finer tick costs the whole machine power.
    const bool fine = make_timer(&timer);
    if (!fine)
        timeBeginPeriod(1);
    // Relative waits of at most 50 ms, the clock read again after each: a clock set forward
    // ends the wait within 50 ms, and one set back (which an absolute time would wait out)
    // never stretches it past the time left at the call.
    const int64_t most = 500000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(left * 100);
    for (; left > 0 && std::chrono::steady_clock::now() < deadline; left = steps_until(t)) {
        LARGE_INTEGER due;
        due.QuadPart = -(left < most ? left : most);
        if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
            WaitForSingleObject(timer, INFINITE);
        else
            Sleep(static_cast<DWORD>(-due.QuadPart / 10000)); // a timer could not be had
    }
    if (!fine)
        timeEndPeriod(1);
    if (timer)
        CloseHandle(timer);
}

int processor_count()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    int count = 0;
    for (; process; process &= process - 1)
        ++count;
    return count;
}

int32_t prompt_lead_ns()
{
    // A waitable timer may wake a millisecond or so late on a PC; a time-critical thread
    // (platform/realtime.h) is not interrupted by ordinary ones while it watches.
    return 2000000;
}

void make_thread_prompt(int index)
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (DWORD_PTR bit = 1, seen = 0; bit; bit <<= 1)
            if ((process & bit) && seen++ == DWORD_PTR(index)) {
                SetThreadAffinityMask(GetCurrentThread(), bit);
                break;
            }
}

void sleep_ms(uint32_t ms)
{
    Sleep(ms);
}

namespace {

// The time service's status record as the W32Time protocol lays it out (W32TIME_STATUS_INFO),
// up to the last field read here, each of the document's type. Later versions may add fields:
// its size says how many.
struct TimeServiceStatus {
    uint32_t size;
    uint32_t leap_indicator;  // 3: not synchronised
    uint32_t stratum;
    int32_t poll_interval;    // log2 seconds
    uint32_t reference_id;
    uint64_t last_sync_ticks; // LastSyncTicks: a FILETIME (100 ns since 1601-01-01 UTC); 0 never
    int64_t root_delay;       // 100 ns
    uint64_t root_dispersion; // 100 ns: the service's estimate of its error
    int32_t clock_precision;  // log2 seconds
    wchar_t* source;          // the time source's name
    int64_t phase_offset;     // 100 ns
};
using QueryStatus = DWORD(WINAPI*)(const wchar_t* server, TimeServiceStatus** status);
using BufferFree = void(WINAPI*)(void* buffer);

struct TimeService {
    QueryStatus query = nullptr;
    BufferFree free = nullptr;
};

// w32time.dll from the system's own folder only: never one beside the program (an unpacked
// zip may sit in a folder anyone can write to), from the current folder or from PATH. Where
// the system has none (Wine), the state is unknown.
const TimeService& time_service()
{
    static const TimeService service = [] {
        TimeService s;
        const DWORD SEARCH_SYSTEM32 = 0x800;
        HMODULE dll = LoadLibraryExW(L"w32time.dll", nullptr, SEARCH_SYSTEM32);
        if (dll) {
            s.query = reinterpret_cast<QueryStatus>(reinterpret_cast<void*>(GetProcAddress(dll, "W32TimeQueryStatus")));
            s.free = reinterpret_cast<BufferFree>(reinterpret_cast<void*>(GetProcAddress(dll, "W32TimeBufferFree")));
        }
        if (!s.query || !s.free)
            s = TimeService{};
        return s;
    }();
    return service;
}

std::string narrow(const wchar_t* text, size_t most)
{
    std::string out;
    if (!text)
        return out;
    size_t n = 0;
    while (n < most && text[n])
        ++n;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, int(n), nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
        out.resize(size_t(bytes));
        WideCharToMultiByte(CP_UTF8, 0, text, int(n), &out[0], bytes, nullptr, nullptr);
    }
    return out;
}

} // namespace

namespace {

// What the record says of the last synchronisation's age, in seconds: -1 where it says none
// (never synchronised) or one in the future (the clock was stepped back since).
int64_t seconds_since(uint64_t last_sync_filetime)
{
    FILETIME now_ft;
    GetSystemTimeAsFileTime(&now_ft);
    const uint64_t now = (uint64_t(now_ft.dwHighDateTime) << 32) | now_ft.dwLowDateTime;
    if (last_sync_filetime == 0 || last_sync_filetime > now)
        return -1;
    return int64_t((now - last_sync_filetime) / 10000000);
}

// A service that keeps the time from no other clock: its own, free-running or the CMOS one.
bool free_running_source(const std::string& source)
{
    std::string s;
    for (char c : source)
        s += char(tolower(static_cast<unsigned char>(c)));
    return s == "local cmos clock" || s == "free-running system clock";
}

ClockHealth ask_time_service()
{
    ClockHealth unknown{ClockHealth::Unknown, 0, 0};
    const TimeService& service = time_service();
    if (!service.query)
        return unknown;
    TimeServiceStatus* status = nullptr;
    // Every non-zero result means the same: the service did not answer (stopped, disabled,
    // or replaced by another time program).
    if (service.query(nullptr, &status) != 0 || !status) {
        unknown.service_down = true;
        return unknown;
    }
    // A record smaller than the fields read here is another layout: nothing in it is trusted.
    const size_t needed = offsetof(TimeServiceStatus, phase_offset) + sizeof status->phase_offset;
    if (status->size < needed || status->size > 65536) {
        service.free(status);
        return unknown;
    }
    ClockHealth h{ClockHealth::NotSynchronised, int64_t(status->root_dispersion / 10),
                  int64_t(status->root_dispersion / 10)};
    h.source = device_printable(narrow(status->source, 256));
    if (status->leap_indicator != 3 && h.maximum_error_us <= CLOCK_ERROR_BOUND_US && !free_running_source(h.source))
        h.state = ClockHealth::Synchronised;
    h.since_sync_s = seconds_since(status->last_sync_ticks);
    service.free(status);
    return h;
}

} // namespace

ClockHealth clock_health()
{
    // The service is asked over RPC; the window asks every second. Its answer changes slowly,
    // so one is kept for a few seconds, its age carried forward.
    const ULONGLONG KEEP_MS = 5000;
    static std::mutex lock;
    static ULONGLONG asked = 0;
    static ClockHealth kept{ClockHealth::Unknown, 0, 0};
    std::lock_guard<std::mutex> hold(lock);
    const ULONGLONG now = GetTickCount64();
    if (asked == 0 || now - asked >= KEEP_MS) {
        kept = ask_time_service();
        asked = now;
    }
    ClockHealth h = kept;
    if (h.since_sync_s >= 0)
        h.since_sync_s += int64_t((now - asked) / 1000);
    // Another program keeps the clock, as the user said once: the service's word is shown, not obeyed.
    if (h.state == ClockHealth::NotSynchronised && clock_trusted()) {
        h.state = ClockHealth::Unknown;
        h.trusted = true;
    }
    return h;
}

bool clock_health_known()
{
    return time_service().query != nullptr;
}

namespace {

const wchar_t SETTINGS_KEY[] = L"Software\\zorvsetime";
const wchar_t TRUST_VALUE[] = L"TrustClock";

} // namespace

// RegDeleteKey takes a key's values with it: only a key with neither values nor subkeys goes.
void drop_settings_key_if_empty()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD subkeys = 1, values = 1;
    const LONG r = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                    nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (r == ERROR_SUCCESS && subkeys == 0 && values == 0)
        RegDeleteKeyW(HKEY_CURRENT_USER, SETTINGS_KEY);
}

bool clock_trust_available()
{
    return true;
}

bool clock_trusted()
{
    DWORD value = 0, size = sizeof value, type = 0;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const LONG r = RegQueryValueExW(key, TRUST_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value == 1;
}

bool set_clock_trusted(bool trusted)
{
    HKEY key;
    if (!trusted) {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return true; // no setting, nothing trusted
        const LONG r = RegDeleteValueW(key, TRUST_VALUE);
        RegCloseKey(key);
        drop_settings_key_if_empty();
        return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
    }
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const DWORD one = 1;
    const LONG r = RegSetValueExW(key, TRUST_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

} // namespace platform
