// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Windows serial ports over the communications API: "//./" + the port name, opened
// exclusively (share mode 0) for synchronous I/O. The DCB and COMMTIMEOUTS records of
// comport.h mirror the Windows ones field for field, so this file only copies them across.

#include "serial/comport.h"

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace comport {

struct Port {
    HANDLE h;
    ::DCB found; // line settings at open, given back at close
};

namespace {

OpenError open_failure(DWORD err)
{
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return OpenError::Missing;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_CANT_RESOLVE_FILENAME: // links that loop
        return OpenError::BadPath;
    // Windows answers "access denied" for a port that another program has open.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return OpenError::Busy;
    default:
        return OpenError::Failed;
    }
}

// Copies the line settings between the Windows DCB and ours, which share their field
// names; DCBlength stays each record's own.
template <class From, class To>
void copy_line(const From& f, To& t)
{
    t.BaudRate = f.BaudRate;
    t.fBinary = f.fBinary;
    t.fParity = f.fParity;
    t.fOutxCtsFlow = f.fOutxCtsFlow;
    t.fOutxDsrFlow = f.fOutxDsrFlow;
    t.fDtrControl = f.fDtrControl;
    t.fDsrSensitivity = f.fDsrSensitivity;
    t.fTXContinueOnXoff = f.fTXContinueOnXoff;
    t.fOutX = f.fOutX;
    t.fInX = f.fInX;
    t.fErrorChar = f.fErrorChar;
    t.fNull = f.fNull;
    t.fRtsControl = f.fRtsControl;
    t.fAbortOnError = f.fAbortOnError;
    t.XonLim = f.XonLim;
    t.XoffLim = f.XoffLim;
    t.ByteSize = f.ByteSize;
    t.Parity = f.Parity;
    t.StopBits = f.StopBits;
    t.XonChar = f.XonChar;
    t.XoffChar = f.XoffChar;
    t.ErrorChar = f.ErrorChar;
    t.EofChar = f.EofChar;
    t.EvtChar = f.EvtChar;
}

// The ports open now, for the console's control handler, which runs on a thread of its own.
SRWLOCK open_ports_lock = SRWLOCK_INIT;
Port* open_ports[8];

void remember(Port* p)
{
    AcquireSRWLockExclusive(&open_ports_lock);
    for (Port*& slot : open_ports)
        if (!slot) {
            slot = p;
            break;
        }
    ReleaseSRWLockExclusive(&open_ports_lock);
}

// The failed call's error, as GetLastError gives it.
Result system_failed()
{
    return failed(static_cast<int>(GetLastError()));
}

// Gives the port back and closes it, out of the handler's sight.
Result give_back_and_close(Port* p)
{
    AcquireSRWLockExclusive(&open_ports_lock);
    for (Port*& slot : open_ports)
        if (slot == p)
            slot = nullptr;
    SetCommState(p->h, &p->found);
    const Result result = CloseHandle(p->h) ? worked() : system_failed();
    ReleaseSRWLockExclusive(&open_ports_lock);
    return result;
}

BOOL WINAPI on_console_event(DWORD event)
{
    // Held to the end: a port being closed meanwhile waits, and the process ends.
    AcquireSRWLockExclusive(&open_ports_lock);
    for (Port* p : open_ports)
        if (p) {
            SetCommState(p->h, &p->found);
            CloseHandle(p->h);
        }
    // The statuses a POSIX shell gives SIGINT and SIGTERM.
    ExitProcess(event == CTRL_C_EVENT ? 130 : 143);
}

} // namespace

std::string port_path(const std::string& device)
{
    return device;
}

OpenError check_port(const std::string& device, int* os_error)
{
    int no_error;
    int& error = os_error ? *os_error : no_error;
    error = 0;
    // Whether the system has a device of that name; the rest shows only on opening it, as
    // does anything about a full path.
    char target[512];
    if (device.empty())
        return OpenError::Missing;
    if (device.find_first_of("/\\") != std::string::npos)
        return OpenError::Ok;
    if (QueryDosDeviceA(device.c_str(), target, sizeof target) == 0) {
        error = static_cast<int>(GetLastError());
        // A driver's port that the DOS device names do not show (Wine's, made while running)
        // is still in the system's record of serial ports.
        for (const std::string& listed : platform::serial_port_candidates(""))
            if (_stricmp(listed.c_str(), device.c_str()) == 0) {
                error = 0;
                return OpenError::Ok;
            }
        return OpenError::Missing;
    }
    return OpenError::Ok;
}

Handle open_port(const std::string& device, OpenError* why, int* os_error)
{
    OpenError ignored;
    OpenError& reason = why ? *why : ignored;
    int no_error;
    int& error = os_error ? *os_error : no_error;
    reason = OpenError::Missing;
    error = 0;
    if (device.empty())
        return INVALID_HANDLE;
    std::string path = "//./" + device;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        reason = open_failure(static_cast<DWORD>(error));
        return INVALID_HANDLE;
    }
    // Only communications devices: NUL or a disk would swallow what we write.
    ::DCB found{};
    found.DCBlength = sizeof(found);
    if (GetFileType(h) != FILE_TYPE_CHAR || !GetCommState(h, &found)) {
        CloseHandle(h);
        reason = OpenError::NotAPort;
        return INVALID_HANDLE;
    }
    reason = OpenError::Ok;
    Port* port = new Port{h, found};
    remember(port);
    return port;
}

Result get_state(Handle h, DCB& dcb)
{
    ::DCB d{};
    d.DCBlength = sizeof(d);
    if (!h)
        return failed();
    if (!GetCommState(h->h, &d))
        return system_failed();
    dcb.DCBlength = d.DCBlength;
    copy_line(d, dcb);
    return worked();
}

Result set_state(Handle h, const DCB& dcb)
{
    ::DCB d{};
    d.DCBlength = sizeof(d);
    if (!h)
        return failed();
    if (!GetCommState(h->h, &d))
        return system_failed();
    copy_line(dcb, d);
    return SetCommState(h->h, &d) ? worked() : system_failed();
}

Result get_timeouts(Handle h, COMMTIMEOUTS& cto)
{
    ::COMMTIMEOUTS t{};
    if (!h)
        return failed();
    if (!GetCommTimeouts(h->h, &t))
        return system_failed();
    cto.ReadIntervalTimeout = t.ReadIntervalTimeout;
    cto.ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutMultiplier;
    cto.ReadTotalTimeoutConstant = t.ReadTotalTimeoutConstant;
    cto.WriteTotalTimeoutMultiplier = t.WriteTotalTimeoutMultiplier;
    cto.WriteTotalTimeoutConstant = t.WriteTotalTimeoutConstant;
    return worked();
}

Result set_timeouts(Handle h, const COMMTIMEOUTS& cto)
{
    if (!h)
        return failed();
    ::COMMTIMEOUTS t{cto.ReadIntervalTimeout, cto.ReadTotalTimeoutMultiplier, cto.ReadTotalTimeoutConstant,
                     cto.WriteTotalTimeoutMultiplier, cto.WriteTotalTimeoutConstant};
    return SetCommTimeouts(h->h, &t) ? worked() : system_failed();
}

Result purge(Handle h, uint32_t flags)
{
    if (!h)
        return failed();
    DWORD what = (flags & PURGE_RX) ? PURGE_RXCLEAR : 0;
    return what == 0 || PurgeComm(h->h, what) ? worked() : system_failed();
}

bool hung_up(Handle h)
{
    if (!h)
        return false;
    // Fails once the device is gone (a USB adapter unplugged); its error flags are not ours to keep.
    DWORD errors = 0;
    COMSTAT stat;
    return ClearCommError(h->h, &errors, &stat) == 0;
}

Result read(Handle h, void* buf, uint32_t n, uint32_t* done)
{
    *done = 0;
    if (!h)
        return failed();
    DWORD got = 0;
    BOOL ok = ReadFile(h->h, buf, n, &got, nullptr);
    const Result result = ok ? worked() : system_failed();
    *done = got;
    return result;
}

Result write(Handle h, const void* buf, uint32_t n, uint32_t* done)
{
    *done = 0;
    if (!h)
        return failed();
    DWORD put = 0;
    BOOL ok = WriteFile(h->h, buf, n, &put, nullptr);
    const Result result = ok ? worked() : system_failed();
    *done = put;
    return result;
}

Result close(Handle h)
{
    if (!h)
        return failed();
    const Result result = give_back_and_close(h);
    delete h;
    return result;
}

int last_os_error()
{
    return static_cast<int>(GetLastError());
}

std::string os_error_text(int code)
{
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    // The system's text ends its sentence with a full stop and a line break: the message has its own.
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.' || text[n - 1] == ' '))
        --n;
    return n ? std::string(text, n) : "error " + std::to_string(code);
}

void give_ports_back_on_interrupt()
{
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

} // namespace comport
