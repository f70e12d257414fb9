// Serial port device: one object owns at most one port, opened exclusively, with
// fixed line settings (8 data bits, no parity, no flow control) and time-outs.
#pragma once

#include <cstdint>
#include <string>

#include "serial/comport.h"

class Cserial {
public:
    Cserial();
    explicit Cserial(std::string name);
    ~Cserial();

    Cserial(const Cserial&) = delete;
    Cserial& operator=(const Cserial&) = delete;

    // Settings for the next OpenPort.
    void Device(std::string name) { strDevice = std::move(name); }
    std::string Device() const { return strDevice; }
    void Baud(int rate) { nBaud = rate; }
    int Baud() const { return nBaud; }
    void Stopbits(int count) { nStopbits = count == 1 ? 1 : 2; }
    int Stopbits() const { return nStopbits; }
    void RTSCTS(bool flag) { bRtsCts = flag; }
    void RTS(bool level) { bRts = level; }
    void DTR(bool level) { bDtr = level; }
    void RTSptt(bool flag) { bRtsPtt = flag; }
    void DTRptt(bool flag) { bDtrPtt = flag; }

    bool CheckPort(std::string name);
    bool OpenPort();
    void ClosePort();
    bool IsOpen() const { return hPort != comport::INVALID_HANDLE; }

    uint32_t GetBytesWritten() const { return dwWritten; }
    uint32_t GetBytesRead() const { return dwRead; }

    bool ReadByte(char& out);
    int ReadData(char* buf, int n);
    int ReadBuffer(char* buf, int n);
    int ReadChars(char* buf, int n, int msec);
    void FlushBuffer();
    bool WriteByte(char byte);
    int WriteBuffer(const char* buf, int n);

    bool SetCommunicationTimeouts(uint32_t read_interval, uint32_t read_multiplier, uint32_t read_constant,
                                  uint32_t write_multiplier, uint32_t write_constant);
    bool SetCommTimeout();
    bool ConfigurePortA(uint32_t baud, uint8_t byte_size, uint32_t parity_enable, uint8_t parity,
                        uint8_t stop_bits);

    void SetPTT(bool keying);
    void setRTS(bool on);
    void setDTR(bool on);

    bool LastOk() const { return bLastOk; }

private:
    void CloseHandle();

    std::string strDevice;
    comport::Handle hPort = comport::INVALID_HANDLE;
    comport::DCB dcbPort;
    comport::COMMTIMEOUTS ctoSaved;
    comport::COMMTIMEOUTS ctoActive;
    bool bLastOk = false;
    uint32_t dwWritten = 0;
    uint32_t dwRead = 0;
    int nBaud = 9600;
    bool bDtr = false;
    bool bDtrPtt = false;
    bool bRts = false;
    bool bRtsPtt = false;
    bool bRtsCts = false;
    int nStopbits = 2;
};
