// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Serial devices on Windows: the names drivers list in SERIALCOMM, what SetupAPI says of
// each (friendly name, the USB device behind it), adapters without a driver, and waits that
// hear WM_DEVICECHANGE through PortEvents' hidden window. The few SetupAPI and configuration-manager calls are
// declared here as their reference pages give them.

#include "platform/serial_devices.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <windows.h>

namespace {

// SetupAPI (setupapi.dll) and the configuration manager (cfgmgr32.dll).
struct DevInfoData {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
using DevInfoSet = void*;
const DevInfoSet NO_SET = reinterpret_cast<DevInfoSet>(-1);
const DWORD DIGCF_PRESENT_ = 0x02, DIGCF_ALLCLASSES_ = 0x04;
const DWORD SPDRP_DEVICEDESC_ = 0x00, SPDRP_FRIENDLYNAME_ = 0x0c;
const DWORD DICS_FLAG_GLOBAL_ = 0x1, DIREG_DEV_ = 0x1;
const ULONG DN_HAS_PROBLEM_ = 0x400, CM_PROB_FAILED_INSTALL_ = 28, CM_PROB_NOT_CONFIGURED_ = 1;

extern "C" {
DevInfoSet WINAPI SetupDiGetClassDevsW(const GUID* cls, const wchar_t* enumerator, HWND parent, DWORD flags);
BOOL WINAPI SetupDiEnumDeviceInfo(DevInfoSet set, DWORD index, DevInfoData* data);
BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(DevInfoSet set, DevInfoData* data, DWORD property, DWORD* type,
                                              BYTE* buffer, DWORD size, DWORD* needed);
BOOL WINAPI SetupDiGetDeviceInstanceIdW(DevInfoSet set, DevInfoData* data, wchar_t* id, DWORD size, DWORD* needed);
HKEY WINAPI SetupDiOpenDevRegKey(DevInfoSet set, DevInfoData* data, DWORD scope, DWORD profile, DWORD key,
                                 REGSAM access);
BOOL WINAPI SetupDiDestroyDeviceInfoList(DevInfoSet set);
DWORD WINAPI CM_Get_Parent(DWORD* parent, DWORD devinst, ULONG flags);
DWORD WINAPI CM_Get_Device_IDW(DWORD devinst, wchar_t* id, ULONG size, ULONG flags);
DWORD WINAPI CM_Get_DevNode_Status(ULONG* status, ULONG* problem, DWORD devinst, ULONG flags);
}

// The Ports setup class.
const GUID PORTS_CLASS = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::string utf8(const wchar_t* text, int length = -1)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return "";
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], n, nullptr, nullptr);
    if (length < 0 && !out.empty())
        out.pop_back(); // the terminator
    return out;
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// "COM" and one to three digits: the only names taken from the registry as port names.
bool com_name(const std::string& s)
{
    return s.size() >= 4 && s.size() <= 6 && upper(s.substr(0, 3)) == "COM" &&
           s.find_first_not_of("0123456789", 3) == std::string::npos;
}

std::string string_property(DevInfoSet set, DevInfoData* d, DWORD property)
{
    wchar_t buffer[512] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, d, property, &type, reinterpret_cast<BYTE*>(buffer),
                                           sizeof buffer - sizeof(wchar_t), nullptr) ||
        type != REG_SZ)
        return "";
    return utf8(buffer);
}

std::string device_id(DWORD devinst)
{
    wchar_t id[512] = {};
    return CM_Get_Device_IDW(devinst, id, 511, 0) == 0 ? utf8(id) : "";
}

// The USB device's instance id for a port: its own, or a parent's (FTDI's and Prolific's
// ports hang below a bus of the driver's own, below the USB device).
std::string usb_instance_id(DWORD devinst)
{
    for (int up = 0; up < 4; ++up) {
        const std::string id = device_id(devinst);
        if (!platform::usb_identity(id).vendor.empty())
            return id;
        DWORD parent = 0;
        if (CM_Get_Parent(&parent, devinst, 0) != 0)
            break;
        devinst = parent;
    }
    return "";
}

struct SetupPort {
    std::string com, friendly, usb_instance;
    bool bluetooth = false;
};

// What SetupAPI lists in the Ports class now.
std::vector<SetupPort> setup_ports()
{
    std::vector<SetupPort> ports;
    DevInfoSet set = SetupDiGetClassDevsW(&PORTS_CLASS, nullptr, nullptr, DIGCF_PRESENT_);
    if (set == NO_SET || !set)
        return ports;
    DevInfoData d{};
    d.cbSize = sizeof d;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &d); ++i) {
        SetupPort p;
        if (HKEY key = SetupDiOpenDevRegKey(set, &d, DICS_FLAG_GLOBAL_, 0, DIREG_DEV_, KEY_READ)) {
            if (key != INVALID_HANDLE_VALUE) {
                wchar_t name[32] = {};
                DWORD type = 0, size = sizeof name - sizeof(wchar_t);
                if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == 0 &&
                    type == REG_SZ)
                    p.com = upper(utf8(name));
                RegCloseKey(key);
            }
        }
        if (!com_name(p.com))
            continue;
        p.friendly = string_property(set, &d, SPDRP_FRIENDLYNAME_);
        p.usb_instance = usb_instance_id(d.DevInst);
        p.bluetooth = upper(device_id(d.DevInst)).compare(0, 8, "BTHENUM\\") == 0;
        ports.push_back(p);
    }
    SetupDiDestroyDeviceInfoList(set);
    return ports;
}

// The names in SERIALCOMM: "\Device\Serial0" = "COM1", one value per port a driver made.
std::vector<std::string> serialcomm_names()
{
    std::vector<std::string> names;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != 0)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t value[256], data[32] = {};
        DWORD value_size = 256, data_size = sizeof data - sizeof(wchar_t), type = 0;
        LONG r = RegEnumValueW(key, i, value, &value_size, nullptr, &type, reinterpret_cast<BYTE*>(data), &data_size);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != 0 || type != REG_SZ)
            continue;
        const std::string name = upper(utf8(data));
        if (com_name(name) && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

unsigned com_number(const std::string& name)
{
    return unsigned(atoi(name.c_str() + 3));
}

} // namespace

namespace platform {

std::vector<ListedPort> listed_serial_ports()
{
    std::vector<ListedPort> listed;
    const std::vector<SetupPort> known = setup_ports();
    for (const std::string& name : serialcomm_names()) {
        ListedPort p{name, {}, {}, false};
        for (const SetupPort& s : known)
            if (s.com == name) {
                p.device = windows_port_device(s.friendly, s.com, s.usb_instance);
                p.usb = usb_identity(s.usb_instance);
                p.plugged_in = !p.usb.vendor.empty() || s.bluetooth;
            }
        listed.push_back(p);
    }
    std::sort(listed.begin(), listed.end(),
              [](const ListedPort& a, const ListedPort& b) { return com_number(a.name) < com_number(b.name); });
    return listed;
}

std::vector<std::string> listed_serial_port_names()
{
    // The key stays open, and its values are read again only when its last write time moved:
    // a watcher's rescan every two seconds then costs the system one call.
    static std::mutex lock;
    static HKEY key = nullptr;
    static FILETIME written{};
    static std::vector<std::string> names;
    static bool read = false;
    std::lock_guard<std::mutex> hold(lock);
    if (!key && RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != 0) {
        key = nullptr;
        return serialcomm_names(); // made later by the first driver: looked for each time
    }
    FILETIME now{};
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &now) != 0 ||
        now.dwLowDateTime != written.dwLowDateTime || now.dwHighDateTime != written.dwHighDateTime || !read) {
        names = serialcomm_names();
        written = now;
        read = true;
    }
    return names;
}

ListedPort listed_serial_port(const std::string& name)
{
    // A scan asks this of every COM number: the device manager only for the ones listed.
    const std::vector<std::string> names = listed_serial_port_names();
    if (std::find(names.begin(), names.end(), upper(name)) == names.end())
        return ListedPort{};
    for (const ListedPort& p : listed_serial_ports())
        if (p.name == upper(name))
            return p;
    return ListedPort{};
}

std::vector<AdapterWithoutPort> driverless_serial_adapters()
{
    std::vector<AdapterWithoutPort> found;
    DevInfoSet set = SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_PRESENT_ | DIGCF_ALLCLASSES_);
    if (set == NO_SET || !set)
        return found;
    DevInfoData d{};
    d.cbSize = sizeof d;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &d); ++i) {
        ULONG status = 0, problem = 0;
        if (CM_Get_DevNode_Status(&status, &problem, d.DevInst, 0) != 0 || !(status & DN_HAS_PROBLEM_) ||
            (problem != CM_PROB_FAILED_INSTALL_ && problem != CM_PROB_NOT_CONFIGURED_))
            continue;
        const std::string id = device_id(d.DevInst);
        const UsbIdentity usb = usb_identity(id);
        if (serial_chip_module(usb.vendor, usb.product).empty())
            continue;
        found.push_back(AdapterWithoutPort{
            windows_driverless_device(string_property(set, &d, SPDRP_DEVICEDESC_), id),
            AdapterWithoutPort::DriverMissing, ""});
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

// The word itself comes to PortEvents' hidden window; a wait here pumps this thread's
// messages, so that its window procedure runs and says so.
struct DeviceChanges::State {
    std::atomic<bool> changed{false};
    HANDLE stop = nullptr;
    PortEvents events{[this] { changed = true; }};
};

DeviceChanges::DeviceChanges(const std::string& stop_name) : state_(new State)
{
    if (!stop_name.empty()) {
        std::wstring wide(stop_name.begin(), stop_name.end()); // the callers' names are ASCII
        state_->stop = CreateEventW(nullptr, TRUE, FALSE, wide.c_str());
        // Set by an earlier stop that found no one waiting: it is not meant for this wait.
        if (state_->stop)
            ResetEvent(state_->stop);
    }
}

DeviceChanges::~DeviceChanges()
{
    if (state_->stop)
        CloseHandle(state_->stop);
}

DeviceChanges::Wake DeviceChanges::wait(uint32_t ms)
{
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (state_->changed.exchange(false))
            return Changed;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return TimedOut;
        const DWORD n = state_->stop ? 1 : 0;
        const DWORD r = MsgWaitForMultipleObjects(n, &state_->stop, FALSE, DWORD(end - now), QS_ALLINPUT);
        if (n && r == WAIT_OBJECT_0)
            return Stopped;
        // A sent message (WM_DEVICECHANGE is sent, not posted) has run its window procedure
        // inside the wait already; the loop above looks at the flag.
    }
}

} // namespace platform
