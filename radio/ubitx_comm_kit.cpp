// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The radio link's call that the program does not make. Library radio_link_kit, kept with its
// test and out of the program.

#include "radio/ubitx_comm.h"

bool Send_Serial_Data_Now(Cserial& serial, std::string data)
{
    return Send_RT_Serial_Data_Now(serial, std::move(data));
}
