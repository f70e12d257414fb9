// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/Fl_Roller2.h"

#include <FL/Fl.H>

#include "widgets/wheel.h"

namespace {

// Returns 1 when the event was a wheel event over the widget and has been used.
int handle_roller(Fl_Valuator* w, int event)
{
    if (event != FL_MOUSEWHEEL || !Fl::event_inside(w))
        return 0;
    int n = wheel_delta(true) * 10;
    if (n == 0)
        return 1;
    w->value(w->clamp(w->increment(w->value(), n)));
    w->do_callback();
    return 1;
}

} // namespace

Fl_Roller2::Fl_Roller2(int x, int y, int w, int h, const char* label)
    : Fl_Roller(x, y, w, h, label)
{
}

Fl_Roller2::~Fl_Roller2() {}

int Fl_Roller2::handle(int event)
{
    return handle_roller(this, event) ? 1 : Fl_Roller::handle(event);
}
