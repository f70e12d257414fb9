// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Wheel-aware valuators driven with real toolkit wheel events inside a shown window.
#include <gtest/gtest.h>

#include "tests/support/gui_env.h"
#include "widgets/Fl_Roller2.h"
#include "widgets/flslider2.h"

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using testsupport::reset_events;

namespace {

// Both a valuator and a spinner, seen through one interface.
double value_of(Fl_Widget* w)
{
    if (auto* s = dynamic_cast<Fl_Spinner*>(w))
        return s->value();
    return static_cast<Fl_Valuator*>(w)->value();
}

void set_up(Fl_Widget* w, double lo, double hi, double step, double v)
{
    if (auto* s = dynamic_cast<Fl_Spinner*>(w)) {
        s->range(lo, hi);
        s->step(step);
        s->value(v);
    } else {
        auto* val = static_cast<Fl_Valuator*>(w);
        val->bounds(lo, hi);
        val->step(step);
        val->value(v);
    }
}

using Maker = Fl_Widget* (*)(int, int, int, int);

template <class T> Fl_Widget* make(int x, int y, int w, int h) { return new T(x, y, w, h); }

struct Kind {
    const char* name;
    Maker kit;
    Maker base;
    int type;      // -1 keeps the default type
    int steps;     // signed steps for one wheel unit toward the user
    int shift;     // the same with Shift held
};

const Kind kinds[] = {
    {"Fl_Roller2 vertical", make<Fl_Roller2>, make<Fl_Roller>, FL_VERTICAL, 10, 100},
    {"Fl_Roller2 horizontal", make<Fl_Roller2>, make<Fl_Roller>, FL_HORIZONTAL, 10, 100},
    {"Fl_Slider2 vertical", make<Fl_Slider2>, make<Fl_Slider>, FL_VERT_SLIDER, 1, 10},
    {"Fl_Slider2 vertical nice", make<Fl_Slider2>, make<Fl_Slider>, FL_VERT_NICE_SLIDER, 1, 10},
    {"Fl_Slider2 horizontal", make<Fl_Slider2>, make<Fl_Slider>, FL_HOR_SLIDER, -1, -10},
    {"Fl_Slider2 horizontal fill", make<Fl_Slider2>, make<Fl_Slider>, FL_HOR_FILL_SLIDER, -1, -10},
    {"Fl_Value_Slider2 vertical", make<Fl_Value_Slider2>, make<Fl_Value_Slider>, FL_VERT_SLIDER, 1, 10},
    {"Fl_Value_Slider2 horizontal nice", make<Fl_Value_Slider2>, make<Fl_Value_Slider>, FL_HOR_NICE_SLIDER, -1, -10},
    {"Fl_Counter2 normal", make<Fl_Counter2>, make<Fl_Counter>, FL_NORMAL_COUNTER, -1, -10},
    {"Fl_Counter2 simple", make<Fl_Counter2>, make<Fl_Counter>, FL_SIMPLE_COUNTER, -1, -10},
    {"Fl_Value_Input2", make<Fl_Value_Input2>, make<Fl_Value_Input>, -1, -1, -10},
    {"Fl_Spinner2", make<Fl_Spinner2>, make<Fl_Spinner>, -1, -1, -10},
};

constexpr int WX = 100, WY = 80, WW = 160, WH = 60; // widget box inside the window


void point_at(Fl_Window* win, int x, int y)
{
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = win->x() + x;
    Fl::e_y_root = win->y() + y;
}

// A real wheel event, delivered through the toolkit's dispatch to the window.
int wheel(Fl_Window* win, int x, int y, int dx, int dy, bool shift)
{
    reset_events();
    point_at(win, x, y);
    Fl::e_dx = dx;
    Fl::e_dy = dy;
    Fl::e_state = shift ? FL_SHIFT : 0;
    return Fl::handle(FL_MOUSEWHEEL, win);
}

void count_cb(Fl_Widget*, void* data)
{
    ++*static_cast<int*>(data);
}

// One shown window holding one widget of the kind, with a callback counter.
struct Rig {
    std::unique_ptr<Fl_Window> win;
    Fl_Widget* w = nullptr;
    int calls = 0;

    Rig(const Kind& k, Maker maker, int x = 0)
    {
        win.reset(new Fl_Window(x, 0, 400, 240, k.name));
        w = maker(WX, WY, WW, WH);
        if (k.type >= 0)
            w->type(static_cast<uchar>(k.type));
        win->end();
        // The callback must come whatever the widget's when() says.
        w->when(FL_WHEN_NEVER);
        w->callback(count_cb, &calls);
        win->show();
        testsupport::run_until([&] { return win->shown() && win->visible(); }, 5.0);
    }

    int wheel_inside(int dx, int dy, bool shift) { return wheel(win.get(), WX + WW / 2, WY + WH / 2, dx, dy, shift); }
};

class Valuators : public ::testing::Test {
protected:
    void SetUp() override { reset_events(); }
};

TEST_F(Valuators, WheelStepsFollowTheDirectionRules)
{
    for (const Kind& k : kinds) {
        Rig rig(k, k.kit);
        for (bool shift : {false, true}) {
            for (bool vertical : {true, false}) {
                for (int d : {1, -1, 2}) {
                    SCOPED_TRACE(std::string(k.name) + (shift ? " shift" : "") + (vertical ? " dy=" : " dx=") + std::to_string(d));
                    set_up(rig.w, 0, 1000, 2, 500);
                    rig.calls = 0;
                    int r = vertical ? rig.wheel_inside(0, d, shift) : rig.wheel_inside(d, 0, shift);
                    EXPECT_NE(r, 0);
                    int steps = (shift ? k.shift : k.steps) * d;
                    EXPECT_DOUBLE_EQ(value_of(rig.w), 500 + 2.0 * steps);
                    EXPECT_EQ(rig.calls, 1);
                }
            }
        }
        // The vertical wheel wins when both deltas are set.
        set_up(rig.w, 0, 1000, 2, 500);
        rig.wheel_inside(-1, 1, false);
        EXPECT_DOUBLE_EQ(value_of(rig.w), 500 + 2.0 * k.steps) << k.name;
    }
}

TEST_F(Valuators, ValuatorsClampAtTheirLimitsAndStillCallBack)
{
    for (const Kind& k : kinds) {
        if (k.kit == &make<Fl_Spinner2>)
            continue; // spinners wrap instead
        Rig rig(k, k.kit);
        struct Case {
            double start;
            int toward;  // +1: toward the maximum
            double expected;
        } cases[] = {
            {1000, +1, 1000}, // at the maximum already
            {999, +1, 1000},  // would overshoot
            {0, -1, 0},
            {1, -1, 0},
        };
        for (const Case& c : cases) {
            for (bool shift : {false, true}) {
                SCOPED_TRACE(std::string(k.name) + " from " + std::to_string(c.start) + (shift ? " shift" : ""));
                set_up(rig.w, 0, 1000, 2, c.start);
                rig.calls = 0;
                // Pick the wheel direction that moves this kind toward the wanted end.
                int d = (k.steps > 0) == (c.toward > 0) ? 1 : -1;
                EXPECT_NE(rig.wheel_inside(0, d, shift), 0);
                EXPECT_DOUBLE_EQ(value_of(rig.w), c.expected);
                EXPECT_EQ(rig.calls, 1);
            }
        }
    }
}

TEST_F(Valuators, SpinnerWrapsToTheOtherEndExactly)
{
    const Kind& k = kinds[sizeof kinds / sizeof kinds[0] - 1];
    Rig rig(k, k.kit);
    auto* s = static_cast<Fl_Spinner*>(rig.w);
    struct Case {
        double hi, step, start;
        int dy;
        bool shift;
        double expected;
    } cases[] = {
        {10, 1, 10, -1, false, 0}, // past the maximum: the minimum
        {10, 1, 0, +1, false, 10}, // past the minimum: the maximum
        {10, 1, 9, -1, false, 10}, // landing on a limit does not wrap
        {10, 1, 1, +1, false, 0},
        {9, 2, 8, -1, false, 0},   // the overshoot is not carried over
        {9, 2, 1, +1, false, 9},
        {10, 1, 5, -1, true, 0},   // 5 + 10 > 10
        {10, 1, 5, +1, true, 10},  // 5 - 10 < 0
        {10, 1, 10, +1, true, 0},  // 10 - 10 lands on the minimum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("hi " + std::to_string(c.hi) + " step " + std::to_string(c.step) + " from " + std::to_string(c.start) +
                     " dy " + std::to_string(c.dy) + (c.shift ? " shift" : ""));
        set_up(s, 0, c.hi, c.step, c.start);
        rig.calls = 0;
        EXPECT_NE(rig.wheel_inside(0, c.dy, c.shift), 0);
        EXPECT_DOUBLE_EQ(s->value(), c.expected);
        // The input field shows the new value too.
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", c.expected);
        EXPECT_STREQ(static_cast<Fl_Input*>(s->child(0))->value(), shown);
        EXPECT_EQ(rig.calls, 1);
    }
}

TEST_F(Valuators, ZeroDeltaWheelIsConsumedWithoutChange)
{
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        Rig rig(k, k.kit);
        set_up(rig.w, 0, 1000, 2, 500);
        for (bool shift : {false, true}) {
            reset_events();
            point_at(rig.win.get(), WX + 5, WY + 5);
            Fl::e_state = shift ? FL_SHIFT : 0;
            EXPECT_EQ(rig.w->handle(FL_MOUSEWHEEL), 1);
            EXPECT_NE(rig.wheel_inside(0, 0, shift), 0);
        }
        EXPECT_DOUBLE_EQ(value_of(rig.w), 500);
        EXPECT_EQ(rig.calls, 0);
    }
}

TEST_F(Valuators, WheelOutsideTheWidgetChangesNothing)
{
    // Over empty space the window still offers the wheel to its child.
    const int spots[][2] = {{10, 10}, {WX - 1, WY + 5}, {WX + WW, WY + 5}, {WX + 5, WY + WH}, {390, 230}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        Rig rig(k, k.kit);
        set_up(rig.w, 0, 1000, 2, 500);
        for (const auto& p : spots) {
            wheel(rig.win.get(), p[0], p[1], 0, 1, false);
            wheel(rig.win.get(), p[0], p[1], -1, 0, true);
        }
        EXPECT_DOUBLE_EQ(value_of(rig.w), 500);
        EXPECT_EQ(rig.calls, 0);
    }
}

// Every event but a wheel over the widget is the base class's business: the kit
// widget and a plain toolkit twin must answer and move alike.
TEST_F(Valuators, OtherEventsBehaveAsTheBaseClass)
{
    struct Ev {
        const char* name;
        int event;
        int x, y, dx, dy, key, state;
    } events[] = {
        {"wheel outside", FL_MOUSEWHEEL, WX - 10, WY + 5, 0, 1, 0, 0},
        {"wheel outside shift", FL_MOUSEWHEEL, WX + 5, WY + WH + 3, 1, 0, 0, FL_SHIFT},
        {"key up", FL_KEYBOARD, WX + 5, WY + 5, 0, 0, FL_Up, 0},
        {"key down", FL_KEYBOARD, WX + 5, WY + 5, 0, 0, FL_Down, 0},
        {"key left", FL_KEYBOARD, WX + 5, WY + 5, 0, 0, FL_Left, 0},
        {"key right", FL_KEYBOARD, WX + 5, WY + 5, 0, 0, FL_Right, 0},
        // Inside every kind's working area (a value slider keeps a strip for its text).
        {"push", FL_PUSH, WX + WW / 2, WY + WH / 2 + 5, 0, 0, FL_Button + 1, FL_BUTTON1},
        {"drag", FL_DRAG, WX + 3 * WW / 4, WY + 3 * WH / 4, 0, 0, FL_Button + 1, FL_BUTTON1},
        {"release", FL_RELEASE, WX + 3 * WW / 4, WY + 3 * WH / 4, 0, 0, FL_Button + 1, 0},
        {"enter", FL_ENTER, WX + 5, WY + 5, 0, 0, 0, 0},
    };
    struct Seen {
        int result;
        double value;
        int calls;
    };
    // The toolkit keeps drag state in statics shared by all widgets of a class,
    // so each widget runs the whole sequence before the other starts.
    auto run = [&](Rig& rig) {
        std::vector<Seen> seen;
        set_up(rig.w, 0, 1000, 2, 500);
        rig.w->when(FL_WHEN_CHANGED);
        for (const Ev& e : events) {
            reset_events();
            point_at(rig.win.get(), e.x, e.y);
            Fl::e_dx = e.dx;
            Fl::e_dy = e.dy;
            Fl::e_keysym = e.key;
            Fl::e_state = e.state;
            Fl::e_number = e.event;
            int r = rig.w->handle(e.event);
            seen.push_back({r, value_of(rig.w), rig.calls});
        }
        Fl::focus(nullptr);
        Fl::pushed(nullptr);
        Fl::belowmouse(nullptr);
        return seen;
    };
    for (const Kind& k : kinds) {
        Rig kit(k, k.kit, 0);
        Rig base(k, k.base, 420);
        std::vector<Seen> a = run(kit), b = run(base);
        for (size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(std::string(k.name) + ": " + events[i].name);
            EXPECT_EQ(a[i].result, b[i].result);
            EXPECT_DOUBLE_EQ(a[i].value, b[i].value);
            EXPECT_EQ(a[i].calls, b[i].calls);
        }
    }
}

} // namespace
