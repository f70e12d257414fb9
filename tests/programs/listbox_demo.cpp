// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One window with one list box, set up like the port selector. Every time the
// list box calls back, one line with what it shows and its index goes to stdout,
// so that a test driving the window from outside can follow the picks.
#include "widgets/combo.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <cstdio>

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
    Fl_Double_Window win(355, 125, "List Box Demo");
    Fl_ListBox ports(90, 6, 251, 24, "Serial Port");
    ports.box(FL_DOWN_BOX);
    ports.color(FL_BACKGROUND2_COLOR);
    ports.selection_color(FL_BACKGROUND_COLOR);
    ports.labelfont(FL_HELVETICA);
    ports.labelsize(14);
    ports.align(FL_ALIGN_LEFT);
    ports.when(FL_WHEN_ENTER_KEY);
    ports.callback(cb_ports);
    ports.add("NONE");
    ports.add("COM3|COM10|com2|COM1|");
    ports.sort();
    ports.value("COM1");
    win.end();
    win.show();
    return Fl::run();
}
