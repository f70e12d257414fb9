#include "widgets/Fl_Roller2.h"

#include <FL/Fl.H>

namespace {

// Returns 1 when the event was a wheel event over the widget and has been used.
int handle_roller(Fl_Valuator* w, int event)
{
    if (event != FL_MOUSEWHEEL || !Fl::event_inside(w))
        return 0;
    int d = Fl::event_dy();
    if (d == 0)
        d = Fl::event_dx();
    if (d == 0)
        return 1;
    int n = d * 10;
    if (Fl::event_state() & FL_SHIFT)
        n *= 10;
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
