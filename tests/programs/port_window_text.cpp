// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's own port window, built by its own builder, showing the explanation given
// as the first argument. End-to-end tests compare the real program's window with it, pixel
// by pixel, to see that the user is shown exactly that text.
#include <FL/Fl.H>

#include "app/ubitx_ui.h"

int main(int argc, char** argv)
{
    Fl_Double_Window* win = make_comms_dialog();
    port_explanation->copy_label(argc > 1 ? argv[1] : "");
    win->show();
    return Fl::run();
}
