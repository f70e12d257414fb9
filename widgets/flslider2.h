// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Toolkit valuators and spinner that also follow the mouse wheel while the
// pointer is over them: one step per wheel unit, ten with Shift, and the
// widget's callback after every wheel step.
//
// Wheel toward the user: vertical sliders move toward their maximum; horizontal
// sliders, counters, value inputs and spinners move toward their minimum. A
// spinner stepped past one end wraps to the other.
#pragma once

#include <FL/Fl_Counter.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>

class Fl_Slider2 : public Fl_Slider {
public:
    Fl_Slider2(int x, int y, int w, int h, const char* label = nullptr);
    ~Fl_Slider2() override;
    int handle(int event) override;
};

class Fl_Value_Slider2 : public Fl_Value_Slider {
public:
    Fl_Value_Slider2(int x, int y, int w, int h, const char* label = nullptr);
    ~Fl_Value_Slider2() override;
    int handle(int event) override;
};

class Fl_Counter2 : public Fl_Counter {
public:
    Fl_Counter2(int x, int y, int w, int h, const char* label = nullptr);
    ~Fl_Counter2() override;
    int handle(int event) override;
};

class Fl_Value_Input2 : public Fl_Value_Input {
public:
    Fl_Value_Input2(int x, int y, int w, int h, const char* label = nullptr);
    ~Fl_Value_Input2() override;
    int handle(int event) override;
};

class Fl_Spinner2 : public Fl_Spinner {
public:
    Fl_Spinner2(int x, int y, int w, int h, const char* label = nullptr);
    ~Fl_Spinner2() override;
    int handle(int event) override;
};
