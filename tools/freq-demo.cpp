// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// freq-demo: one frequency control in a window. Every change notification prints
// the value in base units on a line of its own, so a script can follow it.
// Usage: freq-demo [format [start value]]   (defaults: 8 digits, 7074000)
#include "widgets/FreqControl.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <cstdio>
#include <cstdlib>

namespace {

cFreqControl *freq = nullptr;

void report_change()
{
    std::printf("%ld\n", freq->value());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const char *format = argc > 1 ? argv[1] : "8";
    long start = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 7074000;

    Fl_Double_Window win(340, 70, "Frequency Control Demo");
    freq = new cFreqControl(10, 10, 320, 50, format);
    freq->set_change_cb(report_change);
    freq->value(start);
    win.end();
    win.show();
    return Fl::run();
}
