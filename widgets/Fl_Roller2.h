// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A roller that also follows the mouse wheel: ten steps per wheel unit, a
// hundred with Shift, toward the maximum when the wheel turns toward the user.
#pragma once

#include <FL/Fl_Roller.H>

class Fl_Roller2 : public Fl_Roller {
public:
    Fl_Roller2(int x, int y, int w, int h, const char* label = nullptr);
    ~Fl_Roller2() override;
    int handle(int event) override;
};
