// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serial/serial.h"

#include "platform/platform.h"

using namespace comport;

// Runs one serial port through the comport layer. OpenPort takes the handle, ConfigurePortA sets
// the line, SetCommTimeout then sets the time-outs, and old input is purged last, before the port
// is reported open. The transfers check IsOpen first and leave the outcome of the system call in
// rLast. ctoSaved holds the time-outs that ClosePort puts back, while ctoActive holds the ones
// ReadNow returns to after its brief change.
Cserial::Cserial() = default;

Cserial::Cserial(std::string name) : strDevice(std::move(name)) {}

Cserial::~Cserial()
{
    ClosePort();
}

void Cserial::CloseHandle()
{
    comport::close(hPort);
    hPort = INVALID_HANDLE;
}

// Closes through CloseHandle because ClosePort would overwrite rLast with the result of restoring
// the time-outs. The constant false lets a failing step return this call directly.
bool Cserial::GiveUpConfiguring(comport::Result why)
{
    rLast = why;
    nOpenOsError = why.os_error;
    CloseHandle();
    return false;
}

bool Cserial::OpenPort()
{
    // A device never holds more than one port.
    if (IsOpen())
        ClosePort();
    // Preset so that an empty device name, which never reaches open_port, reports Missing with
    // system error 0.
    eOpenError = OpenError::Missing;
    nOpenOsError = 0;
    if (strDevice.empty())
        return false;
    hPort = open_port(strDevice, &eOpenError, &nOpenOsError);
    if (hPort == INVALID_HANDLE)
        return false;
    // Failure can leave the port open: SetCommunicationTimeouts returns false without closing when
    // the old time-outs cannot be read. Hence the IsOpen test below.
    if (!ConfigurePortA(static_cast<uint32_t>(nBaud), 8, 0, NO_PARITY, static_cast<uint8_t>(nStopbits))) {
        // A port reported as not opened must not stay held.
        if (IsOpen())
            GiveUpConfiguring(rLast);
        eOpenError = OpenError::Failed;
        return false;
    }
    FlushBuffer();
    return true;
}

void Cserial::ClosePort()
{
    if (IsOpen()) {
        // Must come before CloseHandle, while the handle is still valid. The port is closed even
        // if this fails.
        rLast = set_timeouts(hPort, ctoSaved);
        bLastOk = bool(rLast);
        CloseHandle();
    }
    hPort = INVALID_HANDLE;
}

bool Cserial::ReadByte(char& out)
{
    static unsigned char byResByte[1024];
    static uint32_t dwBytesTxD = 0;
    if (!IsOpen())
        return false;
    rLast = comport::read(hPort, byResByte, 1, &dwBytesTxD);
    // A successful read of no bytes is a time-out: the result is false, but rLast still shows
    // success.
    if (rLast && dwBytesTxD == 1) {
        out = static_cast<char>(byResByte[0]);
        return true;
    }
    out = 0;
    return false;
}

int Cserial::ReadData(char* buf, int n)
{
    bReadFailed = false;
    // Rejecting n <= 0 here matters for the cast below, where -1 would become a request for
    // 4294967295 bytes.
    if (!IsOpen() || n <= 0)
        return 0;
    uint32_t got = 0;
    rLast = comport::read(hPort, buf, static_cast<uint32_t>(n), &got);
    if (!rLast) {
        bReadFailed = true;
        return 0;
    }
    return static_cast<int>(got);
}

int Cserial::ReadBuffer(char* buf, int n)
{
    return ReadData(buf, n);
}

int Cserial::ReadNow(char* buf, int n)
{
    bReadFailed = false;
    if (!IsOpen() || n <= 0)
        return 0;
    // The Windows rule for "return what is there": an interval of all ones and no totals.
    COMMTIMEOUTS now{UINT32_MAX, 0, 0, ctoActive.WriteTotalTimeoutMultiplier, ctoActive.WriteTotalTimeoutConstant};
    uint32_t got = 0;
    rLast = set_timeouts(hPort, now);
    if (rLast)
        rLast = comport::read(hPort, buf, static_cast<uint32_t>(n), &got);
    // Runs after a failed read too, so later reads wait as before. Its result is dropped to keep
    // the read's own outcome in rLast.
    set_timeouts(hPort, ctoActive);
    if (!rLast) {
        bReadFailed = true;
        return 0;
    }
    return static_cast<int>(got);
}

int Cserial::ReadChars(char* buf, int n, int msec)
{
    if (msec > 0)
        platform::sleep_ms(static_cast<uint32_t>(msec));
    return ReadData(buf, n);
}

void Cserial::FlushBuffer()
{
    if (IsOpen())
        purge(hPort, PURGE_RX);
}

bool Cserial::WriteByte(char byte)
{
    if (!IsOpen())
        return false;
    // Cleared first so that a failed write cannot show the count of an earlier one.
    dwWritten = 0;
    rLast = comport::write(hPort, &byte, 1, &dwWritten);
    return bool(rLast);
}

int Cserial::WriteBuffer(const char* buf, int n)
{
    if (!IsOpen())
        return 0;
    if (n <= 0) {
        dwWritten = 0;
        return 0;
    }
    rLast = comport::write(hPort, buf, static_cast<uint32_t>(n), &dwWritten);
    if (!rLast)
        return 0;
    return static_cast<int>(dwWritten);
}

bool Cserial::SetCommunicationTimeouts(uint32_t read_interval, uint32_t read_multiplier, uint32_t read_constant,
                                       uint32_t write_multiplier, uint32_t write_constant)
{
    rLast = get_timeouts(hPort, ctoSaved);
    bLastOk = bool(rLast);
    if (!bLastOk)
        return false;
    ctoActive.ReadIntervalTimeout = read_interval;
    ctoActive.ReadTotalTimeoutMultiplier = read_multiplier;
    ctoActive.ReadTotalTimeoutConstant = read_constant;
    ctoActive.WriteTotalTimeoutMultiplier = write_multiplier;
    ctoActive.WriteTotalTimeoutConstant = write_constant;
    rLast = set_timeouts(hPort, ctoActive);
    bLastOk = bool(rLast);
    if (!bLastOk)
        return GiveUpConfiguring(rLast);
    return true;
}

bool Cserial::SetCommTimeout()
{
    // With no interval and no per-byte read time, a read of any length gets 50 ms in total, while
    // writing 10 bytes may take 10 * 50 = 500 ms.
    return SetCommunicationTimeouts(0, 0, READ_TIMEOUT_MS, WRITE_TIMEOUT_MS_PER_BYTE, 0);
}

bool Cserial::ConfigurePortA(uint32_t baud, uint8_t byte_size, uint32_t /*parity_enable*/, uint8_t parity,
                             uint8_t stop_bits)
{
    if (!IsOpen())
        return (rLast = comport::failed()), false;
    dcbPort.DCBlength = 28;
    // Starts from the port's current state, so fields not assigned below keep their values.
    rLast = get_state(hPort, dcbPort);
    bLastOk = bool(rLast);
    if (!bLastOk)
        return GiveUpConfiguring(rLast);
    dcbPort.DCBlength = 28;
    dcbPort.BaudRate = baud;
    dcbPort.ByteSize = byte_size;
    dcbPort.Parity = parity;
    // A port that reports one stop bit keeps it.
    if (dcbPort.StopBits != ONE_STOP_BIT)
        dcbPort.StopBits = stop_bits == 1 ? ONE_STOP_BIT : TWO_STOP_BITS;
    dcbPort.fBinary = 1;
    dcbPort.fParity = 0;
    dcbPort.fOutxCtsFlow = 0;
    dcbPort.fOutxDsrFlow = 0;
    dcbPort.fDtrControl = bDtr ? DTR_ENABLE : DTR_DISABLE;
    dcbPort.fDsrSensitivity = 0;
    dcbPort.fOutX = 0;
    dcbPort.fInX = 0;
    dcbPort.fErrorChar = 0;
    dcbPort.fNull = 0;
    // Either flag raises RTS: with bRtsCts set and bRts clear it is still enabled.
    dcbPort.fRtsControl = (bRtsCts || bRts) ? RTS_ENABLE : RTS_DISABLE;
    dcbPort.fAbortOnError = 0;
    rLast = set_state(hPort, dcbPort);
    bLastOk = bool(rLast);
    if (!bLastOk)
        return GiveUpConfiguring(rLast);
    return SetCommTimeout();
}
