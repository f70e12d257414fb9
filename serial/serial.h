// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Serial port device: one object owns at most one port, opened exclusively, with
// fixed line settings (8 data bits, no parity, no flow control) and time-outs.
// Failures show as results, with the system's error number kept (LastResult,
// LastOpenOsError); on a closed device every transfer returns false or 0.
//
// The program uses Device, Baud, Stopbits, RTSCTS, OpenPort, ClosePort, IsOpen,
// LastOpenError, LastOpenOsError, FlushBuffer, ReadBuffer, ReadNow, ReadFailed, LastResult,
// HungUp and WriteBuffer. The rest is the device's whole interface, kept for other uses:
// nothing in the program calls it, and CheckPort, SetPTT, setRTS and setDTR are not even
// linked into it (serial_kit.cpp, library serial_kit).
#pragma once

#include <cstdint>
#include <string>

#include "serial/comport.h"

// The time-outs a port gets at open: a read gives up after READ_TIMEOUT_MS, a write after
// WRITE_TIMEOUT_MS_PER_BYTE for each byte. The radio answers within a few milliseconds, so
// a read this short keeps a poll from holding up the window.
constexpr uint32_t READ_TIMEOUT_MS = 50;
constexpr uint32_t WRITE_TIMEOUT_MS_PER_BYTE = 50;

class Cserial {
public:
    Cserial();
    explicit Cserial(std::string name);
    // Closes the port, giving back its time-outs.
    ~Cserial();

    Cserial(const Cserial&) = delete;
    Cserial& operator=(const Cserial&) = delete;

    // Settings: stored only, in force from the next OpenPort.
    void Device(std::string name) { strDevice = std::move(name); }  // port name, as comport::open_port takes it
    std::string Device() const { return strDevice; }
    void Baud(int rate) { nBaud = rate; }
    int Baud() const { return nBaud; }
    // 1 asks for one stop bit, anything else two; a port that already reports one stop bit keeps it.
    void Stopbits(int count) { nStopbits = count == 1 ? 1 : 2; }
    int Stopbits() const { return nStopbits; }
    void RTSCTS(bool flag) { bRtsCts = flag; }  // RTS raised at open, and never used for push-to-talk
    void RTS(bool level) { bRts = level; }      // RTS level at rest
    void DTR(bool level) { bDtr = level; }      // DTR level at rest
    void RTSptt(bool flag) { bRtsPtt = flag; }  // RTS keys the transmitter
    void DTRptt(bool flag) { bDtrPtt = flag; }  // DTR keys the transmitter

    // True when `name` could be opened now; the trial open is released at once and this object is
    // untouched. Not in the program (serial_kit, as SetPTT, setRTS and setDTR).
    bool CheckPort(std::string name);
    // Releases any port held, then opens Device() exclusively and configures it; false leaves it closed,
    // whichever step failed.
    bool OpenPort();
    // Gives the port its old time-outs back and closes it; harmless when closed.
    void ClosePort();
    bool IsOpen() const { return hPort != comport::INVALID_HANDLE; }
    // Why the last OpenPort found the port unusable (OpenError::Ok after a good open), and the
    // system's error number for it where it gave one (0 otherwise).
    comport::OpenError LastOpenError() const { return eOpenError; }
    int LastOpenOsError() const { return nOpenOsError; }

    // Bytes moved by the last WriteByte or WriteBuffer on the open device; a write to a closed
    // device leaves it as it was, so judge a write by its own result.
    uint32_t GetBytesWritten() const { return dwWritten; }
    uint32_t GetBytesRead() const { return dwRead; }        // always 0: reads return their counts

    // One byte within the read time-out: true and the byte, or false and 0 (false, `out` untouched, when closed).
    bool ReadByte(char& out);
    // Up to n bytes within the read time-out (READ_TIMEOUT_MS after open); the count read, 0 on error.
    int ReadData(char* buf, int n);
    int ReadBuffer(char* buf, int n);            // the same as ReadData
    // Up to n bytes that have arrived already, without waiting; the count read, 0 on error
    // (ReadFailed tells) or when nothing is there.
    int ReadNow(char* buf, int n);
    // Whether the last ReadData ended in an error (the port hung up or went away) rather
    // than a time-out.
    bool ReadFailed() const { return bReadFailed; }
    // What the last transfer or line setting on the open port gave: why a read or a write
    // failed, with the system's error number where it gave one.
    comport::Result LastResult() const { return rLast; }
    // Whether the open port has hung up or its device has gone, asked without reading or
    // waiting; false when closed.
    bool HungUp() const { return comport::hung_up(hPort); }
    int ReadChars(char* buf, int n, int msec);   // sleeps msec first, then ReadData
    // Discards received bytes not yet read; bytes waiting to be sent stay.
    void FlushBuffer();
    // One byte within the write time-out; true when the write call succeeded, a time-out that
    // moved nothing included (GetBytesWritten tells).
    bool WriteByte(char byte);
    // n bytes in one write within the write time-out (WRITE_TIMEOUT_MS_PER_BYTE a byte after open); the count
    // written, 0 on error.
    int WriteBuffer(const char* buf, int n);

    // Applies these millisecond time-outs, keeping the port's old ones for ClosePort; false closes the port
    // when they cannot be applied, and leaves it open when the old ones cannot be read.
    bool SetCommunicationTimeouts(uint32_t read_interval, uint32_t read_multiplier, uint32_t read_constant,
                                  uint32_t write_multiplier, uint32_t write_constant);
    // The time-outs in force after open: READ_TIMEOUT_MS for any read, WRITE_TIMEOUT_MS_PER_BYTE per byte written.
    bool SetCommTimeout();
    // Sets the line (no flow control, DTR and RTS at their rest levels) and the time-outs; false closes the
    // port when the line cannot be set, and as SetCommunicationTimeouts does for the time-outs. The
    // parity-enable word is not used.
    bool ConfigurePortA(uint32_t baud, uint8_t byte_size, uint32_t parity_enable, uint8_t parity,
                        uint8_t stop_bits);

    // Keys (true) or releases (false) the push-to-talk lines: each PTT line goes opposite to its rest level.
    void SetPTT(bool keying);
    // Drive a line now, leaving its rest level for the next open alone.
    void setRTS(bool on);
    void setDTR(bool on);

    // Whether the last state or time-out call of ConfigurePortA, SetCommunicationTimeouts or ClosePort worked.
    bool LastOk() const { return bLastOk; }

private:
    void CloseHandle();
    // A configuration step failed (`why`): keeps the system's error for LastOpenOsError, then closes.
    bool GiveUpConfiguring(comport::Result why);

    std::string strDevice;
    comport::Handle hPort = comport::INVALID_HANDLE;
    comport::DCB dcbPort;
    comport::COMMTIMEOUTS ctoSaved;
    comport::COMMTIMEOUTS ctoActive;
    bool bLastOk = false;
    bool bReadFailed = false;
    uint32_t dwWritten = 0;
    uint32_t dwRead = 0;
    int nBaud = 9600;
    bool bDtr = false;
    bool bDtrPtt = false;
    bool bRts = false;
    bool bRtsPtt = false;
    bool bRtsCts = false;
    int nStopbits = 2;
    comport::OpenError eOpenError = comport::OpenError::Ok;
    int nOpenOsError = 0;
    comport::Result rLast;
};
