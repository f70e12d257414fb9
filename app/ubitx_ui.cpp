// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ubitx_ui.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/fl_show_colormap.H>

#include "app/main_menu.h"
#include "app/ubitx_main.h"
#include "settings/ubitx_status.h"
#include "text/catalogue.h"
#include "toolkit/fltk_versions.h"

Fl_Double_Window* uBITX_Remote_Control = nullptr;
Fl_Output* Time_Display = nullptr;
Fl_Button* Set_Time_Button = nullptr;

Fl_Double_Window* Information_Window = nullptr;
Fl_Button* Information_Dismiss_Button = nullptr;
Fl_Text_Display* Information_Display_Area = nullptr;

Fl_Button* btn_mainwin_color = nullptr;

Fl_Double_Window* inp_socket_addr = nullptr;
Fl_ListBox* sel_comm_port = nullptr;
Fl_Input_Choice* sel_comm_porta = nullptr;
Fl_Box* port_explanation = nullptr;
Fl_Button* btn_close_comms_dialog = nullptr;

// Colours of FLTK's default colour map without a name of their own.
static const Fl_Color PALE_YELLOW = 215;
static const Fl_Color LIGHT_YELLOW = 175;
static const Fl_Color LIGHTEST_GREY = 55;

static void cb_uBITX_Remote_Control(Fl_Double_Window*, void*)
{
    Exit_Button_CB();
}

namespace {

// The main window, which has no room for a control of its own: a right-click anywhere in it,
// Shift+F10 or the Menu key opens its menu; PORT_WINDOW_KEY opens the port window at once.
class Main_Window : public Fl_Double_Window {
public:
    using Fl_Double_Window::Fl_Double_Window;

    int handle(int event) override
    {
        const bool keys = event == FL_KEYBOARD || event == FL_SHORTCUT;
        if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) {
            open_main_menu(Fl::event_x(), Fl::event_y());
            return 1;
        }
        if (keys && is_menu_key(Fl::event_key(), Fl::event_state())) {
            // Under the clock, where the pointer may not be.
            open_main_menu(Time_Display->x(), Time_Display->y() + Time_Display->h());
            return 1;
        }
        if (keys && Fl::event_key() == PORT_WINDOW_KEY && !(Fl::event_state() & (FL_CTRL | FL_ALT | FL_META))) {
            open_comms_dialog();
            return 1;
        }
        return Fl_Double_Window::handle(event);
    }
};

// A button that Enter presses as Space does.
class Enter_Button : public Fl_Button {
public:
    using Fl_Button::Fl_Button;

    int handle(int event) override
    {
        if (event == FL_KEYBOARD && Fl::focus() == this &&
            (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) &&
            !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META))) {
            simulate_key_action();
            set_changed();
            do_callback();
            return 1;
        }
        return Fl_Button::handle(event);
    }
};

// A box whose label is wrapped by its width in pixels, per character (the toolkit's own wrap
// breaks only at spaces, so a Japanese line would run off), and made smaller where a longer
// language needs more lines than the box has.
class Fitted_Label_Box : public Fl_Box {
public:
    using Fl_Box::Fl_Box;

    void draw() override
    {
        draw_box();
        if (!label() || !*label())
            return;
        const Label_Fit fit = fit_label(*this);
        fl_font(labelfont(), fit.size);
        fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
        fl_draw(fit.lines.c_str(), x() + Fl::box_dx(box()) + 3, y() + Fl::box_dy(box()), fit.width, fit.height,
                Fl_Align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP));
    }
};

} // namespace

Label_Fit fit_label(const Fl_Widget& box)
{
    // The inside of the box as the toolkit draws a label there: 3 pixels in from each side.
    Label_Fit fit{box.labelsize(), "", box.w() - Fl::box_dw(box.box()) - 6, box.h() - Fl::box_dh(box.box())};
    const std::string text = box.label() ? box.label() : "";
    for (;; --fit.size) {
        fl_font(box.labelfont(), fit.size);
        fit.lines = wrapped(text, fit.width);
        int lines = 1;
        for (char c : fit.lines)
            lines += c == '\n';
        if (lines * fl_height() <= fit.height || fit.size <= LABEL_FIT_MIN_SIZE)
            return fit;
    }
}

static void cb_Set_Time_Button(Fl_Button*, void*)
{
    Set_Time_Button_CB();
}

Fl_Double_Window* make_main_dialog()
{
    uBITX_Remote_Control = new Main_Window(355, 40);
    uBITX_Remote_Control->color(PALE_YELLOW);
    uBITX_Remote_Control->selection_color(FL_YELLOW);
    uBITX_Remote_Control->labelfont(FL_HELVETICA_BOLD);
    uBITX_Remote_Control->labelsize(18);
    uBITX_Remote_Control->callback((Fl_Callback*)cb_uBITX_Remote_Control);

    Time_Display = new Fl_Output(95, 4, 245, 21);
    Time_Display->color(LIGHTEST_GREY);
    Time_Display->labelfont(FL_HELVETICA_BOLD);
    Time_Display->labelsize(24);
    Time_Display->labelcolor(FL_BLUE);
    Time_Display->textfont(FL_HELVETICA_BOLD);
    Time_Display->textsize(16);
    Time_Display->textcolor(FL_BLUE);
    // Read-only: Tab goes straight to "Set Time".
    Time_Display->clear_visible_focus();
    // Its tooltip carries the clock's state: it must not vanish while the user reads it.
    toolkit::keep_tooltips_up();

    Set_Time_Button = new Enter_Button(5, 4, 80, 20, label(Text::SetTimeButton));
    Set_Time_Button->color(LIGHT_YELLOW);
    Set_Time_Button->selection_color(FL_RED);
    Set_Time_Button->labelfont(FL_HELVETICA_BOLD);
    Set_Time_Button->labelsize(15);
    Set_Time_Button->callback((Fl_Callback*)cb_Set_Time_Button);

    uBITX_Remote_Control->end();
    return uBITX_Remote_Control;
}

static void cb_Information_Dismiss_Button(Fl_Button*, void*)
{
    Information_Dismiss_Button_CB();
}

Fl_Double_Window* make_info_dialog()
{
    Information_Window = new Fl_Double_Window(550, 195, label(Text::InformationTitle));
    Information_Window->color(PALE_YELLOW);
    Information_Window->labelfont(FL_HELVETICA_BOLD);
    Information_Window->labelsize(18);

    Information_Dismiss_Button = new Fl_Button(220, 165, 110, 20, label(Text::DismissButton));
    Information_Dismiss_Button->color(FL_GREEN);
    Information_Dismiss_Button->labelfont(FL_HELVETICA_BOLD);
    Information_Dismiss_Button->callback((Fl_Callback*)cb_Information_Dismiss_Button);

    Information_Display_Area = new Fl_Text_Display(10, 10, 530, 150);
    Information_Display_Area->color(FL_WHITE);
    // A notice's sentence may be longer than a line: wrap it at the window's edge.
    Information_Display_Area->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);

    Information_Window->end();
    return Information_Window;
}

static void cb_btn_mainwin_color(Fl_Button* b, void*)
{
    progstatus.mainwin_color = fl_show_colormap(progstatus.mainwin_color);
    b->color(progstatus.mainwin_color);
    b->redraw();
    mainwin->color(progstatus.mainwin_color);
    mainwin->redraw();
}

Fl_Double_Window* make_colors_dialog()
{
    Fl_Double_Window* w = new Fl_Double_Window(351, 234, label(Text::ColorsTitle));
    btn_mainwin_color = new Fl_Button(5, 10, 106, 20, label(Text::MainWindowColorButton));
    btn_mainwin_color->callback((Fl_Callback*)cb_btn_mainwin_color);
    btn_mainwin_color->color(progstatus.mainwin_color);
    w->end();
    return w;
}

static void cb_sel_comm_port(Fl_ListBox* o, void*)
{
    if (!o->typed().empty()) {
        choose_typed_port(o->typed());
        return;
    }
    select_serial_comm_port();
    init_comm_port();
}

static void cb_sel_comm_porta(Fl_Input_Choice* o, void*)
{
    progstatus.serial_port = o->value();
}

static void cb_btn_close_comms_dialog(Fl_Button*, void*)
{
    close_comms_dialog();
}

Fl_Double_Window* make_comms_dialog()
{
    inp_socket_addr = new Fl_Double_Window(355, 125, label(Text::PortWindowTitle));

    sel_comm_port = new Fl_ListBox(90, 6, 251, 24, label(Text::SerialPortLabel));
    sel_comm_port->box(FL_DOWN_BOX);
    sel_comm_port->color(FL_BACKGROUND2_COLOR);
    sel_comm_port->selection_color(FL_BACKGROUND_COLOR);
    sel_comm_port->labeltype(FL_NORMAL_LABEL);
    sel_comm_port->labelfont(FL_HELVETICA);
    sel_comm_port->labelsize(14);
    sel_comm_port->labelcolor(FL_FOREGROUND_COLOR);
    sel_comm_port->callback((Fl_Callback*)cb_sel_comm_port);
    sel_comm_port->align(FL_ALIGN_LEFT);
    sel_comm_port->when(FL_WHEN_ENTER_KEY);

    // A second selector that is never shown; the list box above is the one in use.
    sel_comm_porta = new Fl_Input_Choice(90, 15, 251, 24, label(Text::SerialPortLabel));
    sel_comm_porta->callback((Fl_Callback*)cb_sel_comm_porta);
    sel_comm_porta->hide();

    // Why the radio may be missing from the list, or what the chosen port is.
    port_explanation = new Fitted_Label_Box(10, 36, 335, 56);
    port_explanation->labelsize(12);
    port_explanation->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP | FL_ALIGN_CLIP);

    btn_close_comms_dialog = new Fl_Button(271, 95, 70, 24, label(Text::CloseButton));
    btn_close_comms_dialog->callback((Fl_Callback*)cb_btn_close_comms_dialog);

    inp_socket_addr->end();
    return inp_socket_addr;
}
