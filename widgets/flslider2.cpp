// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/flslider2.h"

#include <FL/Fl.H>

#include "widgets/wheel.h"

namespace {

// Wheel units of a wheel event over the widget, Shift giving ten times as many.
// Returns false when the event is not one for us.
bool wheel_units(Fl_Widget* w, int event, int& d)
{
    if (event != FL_MOUSEWHEEL || !Fl::event_inside(w))
        return false;
    d = wheel_delta(true);
    return true;
}

// Returns 1 when the event was a wheel event over the widget and has been used.
int handle_scroll(Fl_Valuator* w, int event)
{
    int n;
    if (!wheel_units(w, event, n))
        return 0;
    if (n == 0) // both deltas 0: swallow it without a change
        return 1;
    // Counters and value inputs count up with the wheel turned away from the
    // user, and so do horizontal sliders (all have bit 0 of their type set).
    if (dynamic_cast<Fl_Value_Input*>(w) || dynamic_cast<Fl_Counter*>(w) || (w->type() & 1))
        n = -n;
    w->value(w->clamp(w->increment(w->value(), n)));
    w->do_callback();
    return 1;
}

// Spinners step down with the wheel toward the user and wrap at either end.
int handle_scroll(Fl_Spinner* w, int event)
{
    int n;
    if (!wheel_units(w, event, n))
        return 0;
    if (n == 0)
        return 1;
    double v = w->value() - w->step() * n;
    if (v > w->maximum())
        v = w->minimum();
    else if (v < w->minimum())
        v = w->maximum();
    w->value(v);
    w->do_callback();
    return 1;
}

} // namespace

Fl_Slider2::Fl_Slider2(int x, int y, int w, int h, const char* label)
    : Fl_Slider(x, y, w, h, label)
{
}
Fl_Slider2::~Fl_Slider2() {}
int Fl_Slider2::handle(int event)
{
    return handle_scroll(this, event) ? 1 : Fl_Slider::handle(event);
}

Fl_Value_Slider2::Fl_Value_Slider2(int x, int y, int w, int h, const char* label)
    : Fl_Value_Slider(x, y, w, h, label)
{
}
Fl_Value_Slider2::~Fl_Value_Slider2() {}
int Fl_Value_Slider2::handle(int event)
{
    return handle_scroll(this, event) ? 1 : Fl_Value_Slider::handle(event);
}

Fl_Counter2::Fl_Counter2(int x, int y, int w, int h, const char* label)
    : Fl_Counter(x, y, w, h, label)
{
}
Fl_Counter2::~Fl_Counter2() {}
int Fl_Counter2::handle(int event)
{
    return handle_scroll(this, event) ? 1 : Fl_Counter::handle(event);
}

Fl_Value_Input2::Fl_Value_Input2(int x, int y, int w, int h, const char* label)
    : Fl_Value_Input(x, y, w, h, label)
{
}
Fl_Value_Input2::~Fl_Value_Input2() {}
int Fl_Value_Input2::handle(int event)
{
    return handle_scroll(this, event) ? 1 : Fl_Value_Input::handle(event);
}

Fl_Spinner2::Fl_Spinner2(int x, int y, int w, int h, const char* label)
    : Fl_Spinner(x, y, w, h, label)
{
}
Fl_Spinner2::~Fl_Spinner2() {}
int Fl_Spinner2::handle(int event)
{
    return handle_scroll(this, event) ? 1 : Fl_Spinner::handle(event);
}
