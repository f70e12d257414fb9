// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's own information window, built by its own builder, showing the notice given
// as the first argument. End-to-end tests compare the real program's notice with it, pixel
// by pixel, to see that the user is shown exactly that text.
#include <FL/Fl.H>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"

int main(int argc, char** argv)
{
    Fl_Double_Window* win = make_info_dialog();
    Information_Display_Area->buffer(Information_Text_buffer);
    Information_Text_buffer->text(argc > 1 ? argv[1] : "");
    win->show();
    return Fl::run();
}
