// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The wheel step that the kit's wheel-aware widgets share.
#pragma once

#include <FL/Fl.H>

// Wheel units of the current wheel event: the vertical turn, or the horizontal one when
// there is none; ten times as many with Shift held, for widgets that take Shift.
inline int wheel_delta(bool shift_tenfold)
{
    int d = Fl::event_dy();
    if (d == 0)
        d = Fl::event_dx();
    if (shift_tenfold && (Fl::event_state() & FL_SHIFT))
        d *= 10;
    return d;
}
