// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The serial device's calls that the program does not make: the trial open, push-to-talk and
// the modem lines. Library serial_kit, kept with its tests and out of the program.

#include "serial/serial.h"

using namespace comport;

bool Cserial::CheckPort(std::string name)
{
    static Handle hTest = INVALID_HANDLE;
    hTest = open_port(name);
    if (hTest == INVALID_HANDLE)
        return false;
    comport::close(hTest);
    hTest = INVALID_HANDLE;
    return true;
}

void Cserial::SetPTT(bool keying)
{
    if (!IsOpen() || (!bDtrPtt && !bRtsPtt))
        return;
    // Keying drives a line to the opposite of its rest level.
    if (bDtrPtt)
        dcbPort.fDtrControl = (keying != bDtr) ? DTR_ENABLE : DTR_DISABLE;
    if (bRtsPtt && !bRtsCts)
        dcbPort.fRtsControl = (keying != bRts) ? RTS_ENABLE : RTS_DISABLE;
    set_state(hPort, dcbPort);
}

void Cserial::setRTS(bool on)
{
    if (!IsOpen())
        return;
    dcbPort.fRtsControl = on ? RTS_ENABLE : RTS_DISABLE;
    set_state(hPort, dcbPort);
}

void Cserial::setDTR(bool on)
{
    if (!IsOpen())
        return;
    dcbPort.fDtrControl = on ? DTR_ENABLE : DTR_DISABLE;
    set_state(hPort, dcbPort);
}
