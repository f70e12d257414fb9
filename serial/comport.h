// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The operating system's serial interface, as Cserial needs it, and nothing more.
// The records and calls keep the Windows communications API's meaning, so that each
// platform only has to provide this header's functions (comport_linux.cpp, comport_win32.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace comport {

// One open port: a record that each platform file defines for itself. The null
// pointer is the closed marker.
struct Port;
using Handle = Port*;
constexpr Handle INVALID_HANDLE = nullptr;

// Line settings, with the fields of the Windows DCB.
struct DCB {
    uint32_t DCBlength = 28;
    uint32_t BaudRate = 0;
    uint32_t fBinary = 0;
    uint32_t fParity = 0;
    uint32_t fOutxCtsFlow = 0;
    uint32_t fOutxDsrFlow = 0;
    uint32_t fDtrControl = 0;
    uint32_t fDsrSensitivity = 0;
    uint32_t fTXContinueOnXoff = 0;
    uint32_t fOutX = 0;
    uint32_t fInX = 0;
    uint32_t fErrorChar = 0;
    uint32_t fNull = 0;
    uint32_t fRtsControl = 0;
    uint32_t fAbortOnError = 0;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 8;
    uint8_t Parity = 0;
    uint8_t StopBits = 0;
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
};

// Time-outs in milliseconds, with the fields of the Windows COMMTIMEOUTS.
// A read of n bytes ends when n bytes have arrived, or after
// ReadTotalTimeoutMultiplier * n + ReadTotalTimeoutConstant ms (0 = no total limit),
// or when more than ReadIntervalTimeout ms pass between two bytes (0 = no gap limit).
// A write of n bytes gives up after WriteTotalTimeoutMultiplier * n + WriteTotalTimeoutConstant ms.
struct COMMTIMEOUTS {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

// Values of the DCB fields, as the Windows API numbers them (named so that they do not
// collide with <windows.h>'s macros).
constexpr uint8_t ONE_STOP_BIT = 0;
constexpr uint8_t ONE5_STOP_BITS = 1;
constexpr uint8_t TWO_STOP_BITS = 2;
constexpr uint8_t NO_PARITY = 0;
constexpr uint8_t ODD_PARITY = 1;
constexpr uint8_t EVEN_PARITY = 2;
constexpr uint32_t DTR_DISABLE = 0;
constexpr uint32_t DTR_ENABLE = 1;
constexpr uint32_t RTS_DISABLE = 0;
constexpr uint32_t RTS_ENABLE = 1;
constexpr uint32_t RTS_HANDSHAKE = 2;
constexpr uint32_t PURGE_RX = 0x0008;

// What a call did, as libserialport's calls say it: it worked, or it failed, with the
// system's error number for the failure (errno; GetLastError on Windows) where the system
// gave one, else 0: a closed handle, a setting the port cannot take, a hang-up the system
// reports without an error.
struct Result {
    bool ok = true;
    int os_error = 0;
    explicit operator bool() const { return ok; }
};
inline Result worked()
{
    return Result{};
}
inline Result failed(int os_error = 0)
{
    return Result{false, os_error};
}

// Every call but open_port takes a handle from open_port; on INVALID_HANDLE it fails
// (with no error number) without touching the system.

// Why a port could not be opened.
enum class OpenError {
    Ok,       // it opened
    Missing,  // no such device, or no hardware behind the name
    BadPath,  // a name that cannot lead to a device: too long, or links that loop
    NotAPort, // something that is not a serial port (a plain file, a FIFO, not a terminal)
    Denied,   // this user may not open it
    Busy,     // another program holds it
    Failed,   // any other failure
};

// The device open_port opens for a port name, as the user would name it: on Linux a name
// without a folder is in /dev (ttyUSB0 is /dev/ttyUSB0); on Windows the name itself (COM3).
std::string port_path(const std::string& device);
// The one rule for a port name where it enters (the settings file, the command line, the port
// window): "NONE" (no port) and "" stay as they are, any other name is its port_path.
inline std::string port_name(const std::string& entered)
{
    return entered.empty() || entered == "NONE" ? entered : port_path(entered);
}
// Opens a port by its device name for reading and writing, exclusively (a port that
// anyone holds fails), without waiting on modem lines. INVALID_HANDLE on failure, with
// the reason in *why when given, and the system's error number (last_os_error) where it
// gave one in *os_error (0 otherwise).
Handle open_port(const std::string& device, OpenError* why = nullptr, int* os_error = nullptr);
// What open_port would refuse that shows without opening the device (opening one may reset
// the board behind it): no such device, something that is no serial port, a path that
// cannot lead to one, a device this user may not open. OpenError::Ok when none of these;
// the system's error number in *os_error as open_port gives it.
OpenError check_port(const std::string& device, int* os_error = nullptr);
// The system's error number for the calling thread's last failed call: errno; GetLastError
// on Windows.
int last_os_error();
// The system's own words for an error number ("Input/output error").
std::string os_error_text(int code);
// Reads the port's line settings and modem-line levels into the record.
Result get_state(Handle h, DCB& dcb);
// Sets the line and the DTR and RTS levels; a failure when the port refuses any of them.
Result set_state(Handle h, const DCB& dcb);
// The time-outs in force (all 0, meaning no limit, until set_timeouts).
Result get_timeouts(Handle h, COMMTIMEOUTS& cto);
// Puts these time-outs in force for the following transfers.
Result set_timeouts(Handle h, const COMMTIMEOUTS& cto);
// Discards what `flags` names: PURGE_RX drops received bytes not yet read.
Result purge(Handle h, uint32_t flags);
// Whether the port has hung up or its device has gone, asked at once: nothing is read or waited for.
bool hung_up(Handle h);
// Synchronous transfers bounded by the time-outs. *done is set to 0 first, then to the
// bytes moved; a time-out is a success with what moved; a failure on an I/O error (a port
// that went away, for instance).
Result read(Handle h, void* buf, uint32_t n, uint32_t* done);
Result write(Handle h, const void* buf, uint32_t n, uint32_t* done);
// Gives the port back as it was found at open and closes the handle, which is gone after.
Result close(Handle h);

// From now on an interrupt ends the program at once, but first gives every port still open
// back as open_port found it. POSIX: SIGINT, SIGTERM and SIGHUP restore the line settings,
// clear the exclusive flag and drop the lock, and the exit status is 128 + the signal's
// number. Windows: the console's Ctrl-C (status 130) and Ctrl-Break, close, log-off and
// shut-down events (143) restore the line settings and close the handle, which is all the
// hold Windows has. Called once, at start, by each program's main.
void give_ports_back_on_interrupt();

} // namespace comport
