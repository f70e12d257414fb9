// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's own port window, built by its own builder, with a list box of test entries.
// Every time the list box calls back, one line with what it shows and its index goes to
// stdout, so that a test driving the window from outside can follow the picks.
#include "widgets/combo.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <cstdio>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"

namespace {

void cb_ports(Fl_Widget* w, void*)
{
    auto* box = static_cast<Fl_ListBox*>(w);
    std::printf("value=%s index=%d\n", box->value(), box->index());
    std::fflush(stdout);
}

} // namespace

int main()
{
    commswin = make_comms_dialog(); // its Close hides the window
    sel_comm_port->callback(cb_ports);
    sel_comm_port->add("NONE");
    sel_comm_port->add("COM3|COM10|com2|COM1|");
    sel_comm_port->sort();
    sel_comm_port->value("COM1");
    commswin->show();
    return Fl::run();
}
