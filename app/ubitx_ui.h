// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's four windows: builders and the widgets they make.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Text_Display.H>

#include <string>

#include "widgets/combo.h"

extern Fl_Double_Window* uBITX_Remote_Control;
extern Fl_Output* Time_Display;
extern Fl_Button* Set_Time_Button;

extern Fl_Double_Window* Information_Window;
extern Fl_Button* Information_Dismiss_Button;
extern Fl_Text_Display* Information_Display_Area;

// The colour window's one button; the window is built, and nothing shows it.
extern Fl_Button* btn_mainwin_color;

extern Fl_Double_Window* inp_socket_addr;
extern Fl_ListBox* sel_comm_port;
extern Fl_Input_Choice* sel_comm_porta; // never shown: sel_comm_port is the one in use
extern Fl_Box* port_explanation;
extern Fl_Button* btn_close_comms_dialog;

// The key that opens the port window from the main window, as a right-click there does.
constexpr int PORT_WINDOW_KEY = 'p';

// How the port window's explanation draws its label in a box of a fixed size: wrapped to the
// box's inner width at the largest size from its label size down to LABEL_FIT_MIN_SIZE whose
// lines fit its height (at the smallest, what does not fit is cut off at the box's edge).
constexpr int LABEL_FIT_MIN_SIZE = 7;
struct Label_Fit {
    int size;          // the font size drawn
    std::string lines; // the label with its line breaks
    int width, height; // the space inside the box the lines must fit, in pixels
};
Label_Fit fit_label(const Fl_Widget& box);

Fl_Double_Window* make_main_dialog();
Fl_Double_Window* make_info_dialog();
Fl_Double_Window* make_colors_dialog();
Fl_Double_Window* make_comms_dialog();
