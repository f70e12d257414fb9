// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Application control back at rest between in-process tests: no timers, no open port,
// no answer, no watchdog, and a port list holding only "NONE".
#pragma once

#include <FL/Fl.H>

#include "app/ubitx_comm.h"
#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"

namespace testsupport {

inline void reset_connection_state()
{
    Fl::remove_timeout(get_message);
    Fl::remove_timeout(Process_One_Second_Freq_Update);
    Close_Serial();
    bytes_read = 0;
    Waiting_for_Response = 0;
    sel_comm_port->clear();
    sel_comm_port->add("NONE");
}

} // namespace testsupport
