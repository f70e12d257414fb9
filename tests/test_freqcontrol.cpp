// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <clocale>

#include "tests/support/gui_env.h"
#include "platform/language.h"
#include "widgets/FreqControl.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Repeat_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using testsupport::run_for;
using testsupport::reset_events;
using testsupport::run_until;

namespace {

// What the owner's notification saw.
int g_calls = 0;
// One entry per notification, read from the control at that moment, so a test can check what the
// control held when it notified and not only how often. -1 marks a call that came while g_ctrl was
// null.
std::vector<long> g_values;
cFreqControl *g_ctrl = nullptr;

// The callback gets no argument, so the control is reached through g_ctrl, which make() sets
// before a test steps or types anything.
void on_change()
{
    ++g_calls;
    g_values.push_back(g_ctrl ? g_ctrl->value() : -1);
}

// The parts of a control as they stand on screen.
struct Row {
    std::vector<Fl_Repeat_Button *> digits; // left to right
    Fl_Box *point = nullptr;
    Fl_Widget *left_filler = nullptr;
    Fl_Widget *right_filler = nullptr;
    int decimals = 0; // digit cells right of the point
};

// Recovers the structure from the children alone: repeat buttons are digits, and the other three,
// sorted by x, are left filler, point and right filler. The pointers hold only until the control
// rebuilds its cells in set_ndigits() or font(), so take a new Row after either.
Row row_of(cFreqControl *c)
{
    Row r;
    std::vector<Fl_Widget *> others;
    for (int i = 0; i < c->children(); ++i) {
        if (auto *b = dynamic_cast<Fl_Repeat_Button *>(c->child(i)))
            r.digits.push_back(b);
        else
            others.push_back(c->child(i));
    }
    // Position on screen decides, not child order. digits[0] is therefore the highest place and
    // the last one is position 0: in a row of eight, position p is digits[7 - p].
    std::sort(r.digits.begin(), r.digits.end(), [](Fl_Widget *a, Fl_Widget *b) { return a->x() < b->x(); });
    std::sort(others.begin(), others.end(), [](Fl_Widget *a, Fl_Widget *b) { return a->x() < b->x(); });
    EXPECT_EQ(others.size(), 3u);
    // The count has already been reported as a failure; returning here keeps the indexing below
    // inside the vector and leaves the parts null.
    if (others.size() != 3 || r.digits.empty())
        return r;
    r.left_filler = others[0];
    r.point = dynamic_cast<Fl_Box *>(others[1]);
    r.right_filler = others[2];
    for (auto *d : r.digits)
        if (d->x() > r.point->x())
            ++r.decimals;
    return r;
}

// A cell may be emptied by a null label, an empty one or a single space; all three look the same
// to the user.
bool blank(const char *label) { return !label || !*label || std::strcmp(label, " ") == 0; }

// The row as a user reads it: digits and point, a blank cell as a space.
std::string readout(cFreqControl *c)
{
    Row r = row_of(c);
    std::vector<Fl_Widget *> cells(r.digits.begin(), r.digits.end());
    cells.push_back(r.point);
    // Sorting the point in among the digits puts it at its place in the text, as in "14070.000".
    std::sort(cells.begin(), cells.end(), [](Fl_Widget *a, Fl_Widget *b) { return a->x() < b->x(); });
    std::string s;
    // A blank cell gives exactly one space, so the result has one character per cell. A point that
    // has blinked off also reads as a space, so compare readouts only while it is shown.
    for (Fl_Widget *cell : cells)
        s += blank(cell->label()) ? std::string(" ") : std::string(cell->label());
    return s;
}

// Looks the row up anew on each call, so it can be polled across a rebuild.
bool point_shown(cFreqControl *c) { return !blank(row_of(c).point->label()); }


class FreqControlTest : public ::testing::Test {
protected:
    // Owns the window, and through it the control: a widget built between the window's constructor
    // and end() becomes its child and is deleted with it. fc is only a borrowed pointer.
    std::unique_ptr<Fl_Double_Window> win;
    cFreqControl *fc = nullptr;

    // May be called several times in one test: the former window goes, with its control, and the
    // notification record starts empty for the new one.
    void make(const char *format, int w = 320, int h = 50, int y = 20)
    {
        win.reset(new Fl_Double_Window(400, 140, "freq test"));
        fc = new cFreqControl(10, y, w, h, format);
        win->end();
        fc->set_change_cb(on_change);
        g_ctrl = fc;
        // Cleared after construction, so the counts cover only what the test itself does.
        g_calls = 0;
        g_values.clear();
        win->show();
        run_until([&] { return win->shown() && win->visible(); }, 5);
        // FLTK sends keys to the focus widget first and then up through its parents. Focusing a
        // digit lets key() take the same way to the control as real typing.
        Fl::focus(row_of(fc).digits.front());
    }

    void TearDown() override
    {
        win.reset();
        g_ctrl = nullptr;
        reset_events();
    }

    // Goes through the toolkit's dispatch and returns its answer: 1 if some widget took the key.
    // The text is passed separately from the key symbol because FLTK keeps them apart.
    int key(int keysym, int state = 0, const char *text = "")
    {
        reset_events(text);
        Fl::e_keysym = keysym;
        Fl::e_state = state;
        return Fl::handle(FL_KEYDOWN, win.get());
    }

    // Uses the character as both key symbol and text, which fits keys whose FLTK symbol is their
    // ASCII code, such as digits, point and minus. Others, such as Home or Enter, need key().
    void type(const char *keys)
    {
        for (const char *k = keys; *k; ++k) {
            char t[2] = {*k, 0};
            key(*k, 0, t);
        }
    }

    void push(int x, int y, int button)
    {
        reset_events();
        Fl::e_x = x;
        Fl::e_y = y;
        // Root coordinates are screen positions, so the window's own origin is added to keep both
        // pairs in agreement.
        Fl::e_x_root = win->x() + x;
        Fl::e_y_root = win->y() + y;
        // FLTK derives the number of the changed button from the key symbol, while the state tells
        // which buttons are held; a press needs both.
        Fl::e_keysym = FL_Button + button;
        Fl::e_state = FL_BUTTON(button);
        Fl::handle(FL_PUSH, win.get());
    }

    void release()
    {
        // The state drops to no button held, but position and key symbol stay from push(), so this
        // releases the same button at the same place.
        Fl::e_state = 0;
        Fl::handle(FL_RELEASE, win.get());
    }

    void click(int x, int y, int button)
    {
        // The event loop does not run between press and release, so the repeat timer of a held
        // digit has no chance to add steps.
        push(x, y, button);
        release();
    }

    // Asks the control directly instead of going through the window, so the result says whether
    // the control itself took the event. The pointer is put at the centre of the given widget.
    int wheel(Fl_Widget *over, int dx, int dy)
    {
        reset_events();
        Fl::e_x = over->x() + over->w() / 2;
        Fl::e_y = over->y() + over->h() / 2;
        Fl::e_dx = dx;
        Fl::e_dy = dy;
        return fc->handle(FL_MOUSEWHEEL);
    }
};

// ---------------------------------------------------------------- format

struct FormatCase {
    const char *format;
    // Digit cells the row ends up with, not counting the point; this may differ from the number in
    // the format.
    int digits;
    int decimals;
    // In base units, of which 1000 make one unit left of the point. It is the largest number the
    // cells can show, capped at INT_MAX: "7.1" gives 9999999 * 100 = 999999900, while "8.1" would
    // give 9999999900 and so is capped.
    int max;
    // The maximum written with three decimals whatever the row shows, as in 999999.900 for a row
    // with one decimal.
    const char *max_text;
};

// GoogleTest finds PrintTo through the argument's namespace, so it has to stay beside FormatCase.
// A null format is spelled out because streaming a null char pointer is undefined.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << "format " << (!c.format ? "null" : *c.format ? c.format : "empty");
}

class FormatTest : public FreqControlTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, DigitCountDecimalsAndMaximum)
{
    const FormatCase &c = GetParam();
    make(c.format);
    Row r = row_of(fc);
    EXPECT_EQ(static_cast<int>(r.digits.size()), c.digits);
    EXPECT_EQ(r.decimals, c.decimals);
    EXPECT_EQ(fc->maximum(), c.max);
    EXPECT_EQ(std::string(fc->tooltip()), std::string("Enter frequency (max ") + c.max_text +
                                              ") or\nLeft/Right/Up/Down/Pg_Up/Pg_Down");
    // Nothing is rendered until the owner sets a value.
    EXPECT_EQ(readout(fc), std::string(c.digits - c.decimals, ' ') + "." + std::string(c.decimals, ' '));
    // The lowest digit is worth 10^(3 - decimals) base units.
    fc->value(0);
    fc->IncFreq(0);
    // Covers the one to three decimals a row can have in the cases below.
    long unit = c.decimals == 1 ? 100 : c.decimals == 2 ? 10 : 1;
    EXPECT_EQ(fc->value(), unit);
}

// The number before the point asks for cells and is held between 4 and 10: "2" gives 4 and "12.2"
// gives 10. The number after it asks for decimals, held between 1 and 3; without one there are 3.
INSTANTIATE_TEST_SUITE_P(
    Formats, FormatTest,
    ::testing::Values(FormatCase{"8", 8, 3, 99999999, "99999.999"}, FormatCase{"8.", 8, 3, 99999999, "99999.999"},
                      FormatCase{"7.1", 7, 1, 999999900, "999999.900"},
                      FormatCase{"5.2", 5, 2, 999990, "999.990"},
                      FormatCase{"12.2", 10, 2, INT_MAX, "2147483.647"}, FormatCase{"2", 4, 3, 9999, "9.999"},
                      FormatCase{"10", 10, 3, INT_MAX, "2147483.647"},
                      FormatCase{"9.2", 9, 2, INT_MAX, "2147483.647"},
                      FormatCase{"8.1", 8, 1, INT_MAX, "2147483.647"},
                      // Open cases: clamped to what the row can show.
                      FormatCase{"8.0", 8, 1, INT_MAX, "2147483.647"}, FormatCase{"6.4", 6, 3, 999999, "999.999"},
                      FormatCase{"", 4, 3, 9999, "9.999"}, FormatCase{nullptr, 4, 3, 9999, "9.999"},
                      FormatCase{"-3", 4, 3, 9999, "9.999"},
                      FormatCase{"99999999999999999999", 10, 3, INT_MAX, "2147483.647"}));

// ---------------------------------------------------------------- rendering

struct RenderCase {
    const char *format;
    // In base units, whatever the number of decimals shown.
    long value;
    const char *shown;
};

void PrintTo(const RenderCase &c, std::ostream *os) { *os << c.format << " value " << c.value; }

class RenderTest : public FreqControlTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderTest, ShowsValueWithBlankLeadingDigits)
{
    const RenderCase &c = GetParam();
    make(c.format);
    fc->value(c.value);
    EXPECT_EQ(readout(fc), c.shown);
    // The value comes back as it was set even where the row cannot show it: -5 reads as 0.000, and
    // 123456789 in four cells as 6.789.
    EXPECT_EQ(fc->value(), c.value);
    // Setting a value from the program is silent; only the user's actions and the step methods
    // notify.
    EXPECT_EQ(g_calls, 0);
}

// The value is cut, not rounded, to the worth of the lowest cell: with one decimal, 50 / 100 is 0.
// A result of 0 fills the four lowest cells with zeros wherever the point stands, hence "0.000",
// "00.00" and "000.0". Any other number leaves the cells above its first digit blank, even right
// of the point: 5 reads as ".  5".
INSTANTIATE_TEST_SUITE_P(
    Values, RenderTest,
    ::testing::Values(RenderCase{"8", 14070000, "14070.000"}, RenderCase{"9", 14070000, " 14070.000"},
                      RenderCase{"8", 5, "     .  5"}, RenderCase{"8", 50, "     . 50"},
                      RenderCase{"8", 0, "    0.000"},
                      RenderCase{"8.2", 14070000, " 14070.00"}, RenderCase{"8.2", 5, "    00.00"},
                      RenderCase{"8.2", 50, "      . 5"}, RenderCase{"8.2", 0, "    00.00"},
                      RenderCase{"8.1", 14070000, "  14070.0"}, RenderCase{"8.1", 5, "    000.0"},
                      RenderCase{"8.1", 50, "    000.0"}, RenderCase{"8.1", 0, "    000.0"},
                      RenderCase{"8", -5, "    0.000"},
                      // More digits than cells: the leading ones are lost on screen only.
                      RenderCase{"4", 123456789, "6.789"}, RenderCase{"10", 2147483647, "2147483.647"}));

// ---------------------------------------------------------------- layout

TEST_F(FreqControlTest, FontFitsTheRowAndCentresIt)
{
    struct Size {
        int w, h;
    };
    // The sizes below grow in both directions, so the label may keep its size from one to the next
    // but must not shrink.
    int last_size = 0;
    for (Size s : {Size{120, 30}, Size{200, 40}, Size{320, 50}, Size{380, 90}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        make("8", s.w, s.h);
        Row r = row_of(fc);
        int dw = r.digits.front()->w();
        int pw = r.point->w();
        EXPECT_EQ(pw, dw / 2);
        // The inside is the control less a margin of 2 pixels on each side, hence the 4.
        EXPECT_LT(8 * dw + pw, s.w - 4);
        int size = r.digits.front()->labelsize();
        EXPECT_LE(size, s.h - 4);
        EXPECT_EQ(r.point->labelsize(), size);
        EXPECT_GE(size, last_size);
        last_size = size;
        // Cells touch each other, left to right, at the top margin.
        int edge = r.left_filler->x() + r.left_filler->w();
        for (Fl_Widget *cell : r.digits) {
            // The first decimal cell starts behind the point, so the point's width is skipped
            // once, when the edge reaches it.
            if (cell->x() > r.point->x() && edge == r.point->x())
                edge += pw;
            EXPECT_EQ(cell->x(), edge);
            EXPECT_EQ(cell->w(), dw);
            EXPECT_EQ(cell->y(), fc->y() + 2);
            EXPECT_EQ(cell->h(), s.h - 4);
            edge += dw;
        }
        // Built centred: both fillers take the larger half of the spare space.
        EXPECT_EQ(r.left_filler->x(), fc->x() + 2);
        EXPECT_EQ(r.left_filler->w(), r.right_filler->w());
        EXPECT_EQ(r.right_filler->x() + r.right_filler->w(), fc->x() + fc->w() - 2);
        // With 7 spare pixels each filler is 7 - 3 = 4 wide. This holds for a newly built control
        // only; expect_tiled() checks the split that applies afterwards.
        int spare = s.w - 8 * dw - pw - 4;
        EXPECT_EQ(r.right_filler->w(), spare - spare / 2);
    }
}

// After a rebuild or resize the row sits against the right filler and the three parts tile the inside exactly.
void expect_tiled(cFreqControl *fc, int filler_h)
{
    // Walks one edge from the left margin across filler, digits, point and right filler. Each part
    // must start where the one before it ended, so a gap or an overlap of one pixel fails.
    Row r = row_of(fc);
    int edge = fc->x() + 2;
    EXPECT_EQ(r.left_filler->x(), edge);
    EXPECT_EQ(r.left_filler->h(), filler_h);
    EXPECT_EQ(r.right_filler->h(), filler_h);
    edge += r.left_filler->w();
    bool point_done = false;
    for (Fl_Widget *cell : r.digits) {
        if (!point_done && cell->x() > r.point->x()) {
            EXPECT_EQ(r.point->x(), edge);
            edge += r.point->w();
            point_done = true;
        }
        EXPECT_EQ(cell->x(), edge);
        EXPECT_EQ(cell->y(), fc->y() + 2);
        edge += cell->w();
    }
    EXPECT_EQ(r.right_filler->x(), edge);
    EXPECT_EQ(edge + r.right_filler->w(), fc->x() + fc->w() - 2);
    int spare = r.left_filler->w() + r.right_filler->w();
    // An odd pixel goes to the right filler: 7 spare pixels split into 3 and 4.
    EXPECT_EQ(r.left_filler->w(), spare / 2);
}

TEST_F(FreqControlTest, ResizeMovesCellsAndStretchesOnlyFillers)
{
    make("8", 301, 50);
    fc->value(14070000);
    Row before = row_of(fc);
    int dw = before.digits.front()->w();
    int size = before.digits.front()->labelsize();

    // Moves the origin as well as the size, so cells that kept their old position would fail the
    // tiling check.
    fc->resize(20, 40, 371, 90);
    Row after = row_of(fc);
    // The fillers do follow the new height: 90 less the two margins is 86.
    expect_tiled(fc, 86);
    EXPECT_EQ(after.digits.front()->w(), dw);
    EXPECT_EQ(after.digits.front()->h(), 46); // cells keep their construction height
    EXPECT_EQ(after.digits.front()->labelsize(), size);
    EXPECT_EQ(readout(fc), "14070.000");
}

TEST_F(FreqControlTest, TinyControlStaysWellFormed)
{
    // Too small for its margins: a height of 3 less 4 is negative, and ten cells cannot fit in 8
    // pixels. Sizes have to be held at 0 or above, and the font at 1.
    make("10", 12, 3);
    Row r = row_of(fc);
    EXPECT_EQ(r.digits.size(), 10u);
    EXPECT_GE(r.digits.front()->labelsize(), 1);
    EXPECT_GE(r.left_filler->w(), 0);
    EXPECT_GE(r.right_filler->w(), 0);
    EXPECT_GE(r.digits.front()->h(), 0);
    fc->value(12345);
    fc->resize(10, 20, 5, 2);
    // Rebuilding at the even smaller size runs the same arithmetic on another path, and the step
    // after it shows that the new row still works.
    fc->set_ndigits(6);
    fc->IncFreq(0);
    EXPECT_EQ(fc->value(), 12346);
    r = row_of(fc);
    EXPECT_EQ(r.digits.size(), 6u);
    EXPECT_GE(r.left_filler->w(), 0);
    EXPECT_GE(r.right_filler->w(), 0);
    // Gives the event loop time to draw the control at this size.
    run_for(0.1);
}

// ---------------------------------------------------------------- stepping

struct StepCase {
    const char *format;
    long start;
    bool up;
    // Counted from the lowest cell, starting at 0. A step is 10^pos times that cell's worth, so
    // position 0 of "7.1" moves the value by 100 and position 1 by 1000.
    int pos;
    long expected;
};

void PrintTo(const StepCase &c, std::ostream *os)
{
    *os << c.format << " value " << c.start << (c.up ? " up " : " down ") << c.pos;
}

class StepTest : public FreqControlTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, StepsWithinLimitsAndAlwaysNotifies)
{
    const StepCase &c = GetParam();
    make(c.format);
    fc->value(c.start);
    if (c.up)
        fc->IncFreq(c.pos);
    else
        fc->DecFreq(c.pos);
    EXPECT_EQ(fc->value(), c.expected);
    // A refused step notifies too, with the value unchanged. The check is an ASSERT because
    // g_values[0] does not exist if no call came.
    ASSERT_EQ(g_calls, 1);
    EXPECT_EQ(g_values[0], c.expected);
}

// A step is made whole or not at all. 99999899 + 100 lands on 99999999 and is taken, while 950 -
// 1000 in "7.1" is refused and stays 950. Position 9 of "10.1" is worth 10^11, which a 32-bit int
// cannot hold.
INSTANTIATE_TEST_SUITE_P(
    Limits, StepTest,
    ::testing::Values(StepCase{"8", 14070000, true, 3, 14071000}, StepCase{"8", 14070000, false, 7, 4070000},
                      StepCase{"8", 99999899, true, 2, 99999999}, // lands exactly on the maximum
                      StepCase{"8", 99999999, true, 0, 99999999}, // at the maximum: refused
                      StepCase{"8", 99999950, true, 2, 99999950}, // would pass it: no clamping
                      StepCase{"8", 50, false, 2, 50},            // would go below 0: no clamping
                      StepCase{"8", 100, false, 2, 0}, StepCase{"7.1", 0, true, 0, 100},
                      StepCase{"7.1", 999999900, true, 0, 999999900}, StepCase{"7.1", 950, false, 1, 950},
                      // Steps far beyond 32 bits are refused, not wrapped.
                      StepCase{"10.1", 0, true, 9, 0}, StepCase{"10", 2000000000, true, 9, 2000000000},
                      StepCase{"10", 2000000000, false, 9, 1000000000},
                      // Positions the control lacks: refused.
                      StepCase{"4", 5000, true, 4, 5000}, StepCase{"4", 5000, false, 4, 5000},
                      StepCase{"4", 5000, true, -1, 5000}, StepCase{"10", 5000, false, 10, 5000}));

// ---------------------------------------------------------------- keys

struct KeyCase {
    int key;
    bool shift;
    // Change in base units; with three decimals, position p is worth 10^p.
    long delta;
};

void PrintTo(const KeyCase &c, std::ostream *os) { *os << "key " << std::hex << c.key << (c.shift ? " shift" : ""); }

class StepKeyTest : public FreqControlTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(StepKeyTest, StepsItsDigit)
{
    const KeyCase &c = GetParam();
    make("8");
    // Far enough from 0 and from 99999999 that no step in the table, at most 100000, is refused.
    fc->value(50000000);
    EXPECT_EQ(key(c.key, c.shift ? FL_SHIFT : 0), 1);
    EXPECT_EQ(fc->value(), 50000000 + c.delta);
    EXPECT_EQ(g_calls, 1);
}

// Shift moves the arrow keys up two positions, from 100 to 10000 and from 1000 to 100000, but the
// page keys only one, from 1 to 10.
INSTANTIATE_TEST_SUITE_P(Table, StepKeyTest,
                         ::testing::Values(KeyCase{FL_Left, false, -100}, KeyCase{FL_Right, false, 100},
                                           KeyCase{FL_Up, false, 1000}, KeyCase{FL_Down, false, -1000},
                                           KeyCase{FL_Page_Up, false, 1}, KeyCase{FL_Page_Down, false, -1},
                                           KeyCase{FL_Left, true, -10000}, KeyCase{FL_Right, true, 10000},
                                           KeyCase{FL_Up, true, 100000}, KeyCase{FL_Down, true, -100000},
                                           KeyCase{FL_Page_Up, true, 10}, KeyCase{FL_Page_Down, true, -10}));

TEST_F(FreqControlTest, ShiftedKeysForMissingPositionsAreRefusedSteps)
{
    struct Case {
        const char *format;
        int key;
    };
    // Four cells have positions 0 to 3, but shifted Left and Right need 4, and shifted Up and Down
    // need 5. Five cells have position 4, so only Up and Down miss there. The key still counts as
    // taken and the owner is still notified.
    for (Case c : {Case{"4", FL_Left}, Case{"4", FL_Right}, Case{"4", FL_Up}, Case{"4", FL_Down}, Case{"5", FL_Up},
                   Case{"5", FL_Down}}) {
        SCOPED_TRACE(testing::Message() << c.format << " key " << c.key);
        make(c.format);
        fc->value(5000);
        EXPECT_EQ(key(c.key, FL_SHIFT), 1);
        EXPECT_EQ(fc->value(), 5000);
        EXPECT_EQ(g_calls, 1);
    }
}

// ---------------------------------------------------------------- mouse

struct ClickCase {
    bool split;
    int button;
    int dy; // from the control's middle line
    // In steps of position 3, which is worth 1000 base units here.
    int delta;
};

void PrintTo(const ClickCase &c, std::ostream *os)
{
    *os << (c.split ? "split" : "buttons") << " button " << c.button << " dy " << c.dy;
}

class ClickTest : public FreqControlTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickTest, StepsTheClickedDigit)
{
    const ClickCase &c = GetParam();
    // A height of 51 covers rows 20 to 70, so row 45 has 25 rows on either side. An odd height
    // makes the middle a real row whose side can be tested.
    make("8", 320, 51, 20); // middle line at 20 + 25
    fc->set_split_click(c.split);
    fc->value(5000000);
    Fl_Widget *units = row_of(fc).digits[4]; // position 3
    click(units->x() + units->w() / 2, 45 + c.dy, c.button);
    EXPECT_EQ(fc->value(), 5000000 + 1000L * c.delta);
    EXPECT_EQ(g_calls, c.delta == 0 ? 0 : 1);
}

// With split clicks the half decides and the button does not matter; the middle row itself belongs
// to the upper half, so dy 0 steps up and dy 1 down. Without them the button decides and the half
// does not matter: left steps up, right down, and the middle button does nothing and sends no
// notice.
INSTANTIATE_TEST_SUITE_P(
    Halves, ClickTest,
    ::testing::Values(ClickCase{true, 1, 0, 1}, ClickCase{true, 1, 1, -1}, ClickCase{true, 3, 0, 1},
                      ClickCase{true, 3, 1, -1}, ClickCase{true, 2, -20, 1}, ClickCase{true, 2, 20, -1},
                      ClickCase{false, 1, 20, 1}, ClickCase{false, 1, -20, 1}, ClickCase{false, 3, -20, -1},
                      ClickCase{false, 3, 20, -1}, ClickCase{false, 2, -20, 0}));

TEST_F(FreqControlTest, HeldDigitRepeatsUntilReleased)
{
    make("8");
    fc->value(5000000);
    Fl_Widget *d = row_of(fc).digits[7]; // position 0, upper half
    push(d->x() + d->w() / 2, d->y() + 2, 1);
    // The press can account for one step only, so a third notice proves that the timer repeats.
    ASSERT_TRUE(run_until([] { return g_calls >= 3; }, 10));
    release();
    int calls = g_calls;
    // Several times FLTK's repeat interval of 0.1 s, so a repeat that was still running would
    // show.
    run_for(0.4);
    EXPECT_EQ(g_calls, calls);
    // Position 0 moves one base unit at a time, so the value must match the number of notices
    // exactly.
    EXPECT_EQ(fc->value(), 5000000 + calls);
}

struct WheelCase {
    int dx, dy;
    int delta;
};

void PrintTo(const WheelCase &c, std::ostream *os) { *os << "dx " << c.dx << " dy " << c.dy; }

class WheelTest : public FreqControlTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, OneStepPerEventOverADigit)
{
    const WheelCase &c = GetParam();
    make("8");
    fc->value(5000000);
    Fl_Widget *tens = row_of(fc).digits[6]; // position 1
    EXPECT_EQ(wheel(tens, c.dx, c.dy), 1);
    EXPECT_EQ(fc->value(), 5000000 + 10 * c.delta);
    EXPECT_EQ(g_calls, c.delta == 0 ? 0 : 1);
}

// Only the direction counts, not the distance: 5 and 1 both give one step. Positive is down. The
// vertical part wins when both are present, as -4 with 2 steps down. An event with no movement is
// still taken but changes nothing.
INSTANTIATE_TEST_SUITE_P(Directions, WheelTest,
                         ::testing::Values(WheelCase{0, 1, -1}, WheelCase{0, 5, -1}, WheelCase{0, -1, 1},
                                           WheelCase{0, -7, 1}, WheelCase{3, 0, -1}, WheelCase{-1, 0, 1},
                                           WheelCase{-4, 2, -1}, WheelCase{0, 0, 0}));

TEST_F(FreqControlTest, WheelOutsideTheDigitsIsNotTaken)
{
    make("8");
    fc->value(5000000);
    Row r = row_of(fc);
    for (Fl_Widget *w : {static_cast<Fl_Widget *>(r.point), r.left_filler, r.right_filler}) {
        // The centre of a filler without width would fall on its neighbour, possibly a digit.
        if (w->w() == 0)
            continue;
        EXPECT_EQ(wheel(w, 0, 1), 0);
    }
    // And through the window as the toolkit delivers it.
    reset_events();
    Fl::e_x = r.point->x() + r.point->w() / 2;
    Fl::e_y = r.point->y() + 3;
    Fl::e_dy = -1;
    Fl::handle(FL_MOUSEWHEEL, win.get());
    EXPECT_EQ(fc->value(), 5000000);
    EXPECT_EQ(g_calls, 0);
}

// ---------------------------------------------------------------- typed entry

struct EntryCase {
    int enter_key;
    bool keypad_digits;
};

void PrintTo(const EntryCase &c, std::ostream *os) { *os << (c.keypad_digits ? "keypad" : "main keys"); }

class TypedEntryTest : public FreqControlTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(TypedEntryTest, DisplayFollowsTypingAndEnterCommitsOnce)
{
    const EntryCase &c = GetParam();
    make("8");
    fc->value(7074000);
    // The typed text is read as a whole number of displayed units after each key, so "14" already
    // means 14000 base units and the decimals stay zero.
    const char *shown[] = {"    1.000", "   14.000", "  140.000", " 1407.000", "14070.000"};
    const char *digits = "14070";
    for (int i = 0; i < 5; ++i) {
        char t[2] = {digits[i], 0};
        // FLTK gives a keypad key the symbol FL_KP plus its character; the text is the same as
        // from the main keys.
        key(c.keypad_digits ? FL_KP + digits[i] : digits[i], 0, t);
        EXPECT_EQ(readout(fc), shown[i]);
        if (i == 0) {
            // While typing, the point blinks.
            EXPECT_TRUE(run_until([&] { return !point_shown(fc); }, 3));
            // Waiting for the point to come back also serves the next readout, which would
            // otherwise have a space in its place.
            EXPECT_TRUE(run_until([&] { return point_shown(fc); }, 3));
        }
    }
    EXPECT_EQ(g_calls, 0);
    key(c.enter_key, 0, "\r");
    EXPECT_EQ(fc->value(), 14070000);
    ASSERT_EQ(g_calls, 1);
    EXPECT_EQ(g_values[0], 14070000);
    EXPECT_EQ(readout(fc), "14070.000");
    // Committed: the point stays.
    EXPECT_FALSE(run_until([&] { return !point_shown(fc); }, 0.6));
    EXPECT_EQ(g_calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedEntryTest,
                         ::testing::Values(EntryCase{FL_Enter, false}, EntryCase{FL_KP_Enter, true}));

// The program's messages follow the user's language, its numbers do not: under German,
// where "14,070" is the number, a typed "14.070" is still 14.070 kHz.
TEST_F(FreqControlTest, TypedDecimalPointHoldsInTheUsersLanguage)
{
    setenv("LANG", "de_DE.UTF-8", 1);
    platform::use_users_language();
    // Asks which locale is really in effect, since setting LANG does nothing on a system that
    // lacks it. Without the check the test would pass under the C locale and prove nothing. On CI
    // that is a failure, elsewhere a skip.
    if (!setlocale(LC_MESSAGES, nullptr) || std::string(setlocale(LC_MESSAGES, nullptr)) != "de_DE.UTF-8") {
        unsetenv("LANG");
        if (getenv("CI"))
            FAIL() << "de_DE.UTF-8 is not generated here: .ci/install-deps adds it";
        GTEST_SKIP() << "de_DE.UTF-8 is not generated here: .ci/install-deps adds it";
    }
    make("8.3");
    fc->value(7074000);
    type("14.070");
    key(FL_Enter, 0, "\r");
    // Had the comma been the decimal sign, reading would have stopped at the point and given 14,
    // which is 14000.
    EXPECT_EQ(fc->value(), 14070);
    unsetenv("LANG");
    // The locale belongs to the whole process, so it is put back for the tests that run later.
    setlocale(LC_ALL, "C");
}

TEST_F(FreqControlTest, EscapeRestoresTheValueWithoutNotice)
{
    make("8");
    fc->value(7074000);
    type("14");
    EXPECT_EQ(readout(fc), "   14.000");
    // Typing has already changed the value to 14000, so Escape must bring back the one from before
    // the first key.
    EXPECT_EQ(key(FL_Escape, 0, "\033"), 1);
    EXPECT_EQ(fc->value(), 7074000);
    EXPECT_EQ(readout(fc), " 7074.000");
    EXPECT_EQ(g_calls, 0);
    EXPECT_FALSE(run_until([&] { return !point_shown(fc); }, 0.6));
}

TEST_F(FreqControlTest, TooLargeEntryIsIgnoredAndStaysOpen)
{
    make("8");
    fc->value(7074000);
    type("100000"); // 100000.000 is above 99999.999
    // The sixth key makes the number too large, so the display keeps the last one that fitted,
    // 10000.000 from "10000".
    EXPECT_EQ(readout(fc), "10000.000");
    key(FL_Enter, 0, "\r");
    EXPECT_EQ(fc->value(), 10000000);
    EXPECT_EQ(g_calls, 0);
    EXPECT_TRUE(run_until([&] { return !point_shown(fc); }, 3)); // still blinking
    type("5");                                                   // behind the newline: no effect
    EXPECT_EQ(fc->value(), 10000000);
    key(FL_Escape, 0, "\033");
    EXPECT_EQ(fc->value(), 7074000);
    EXPECT_EQ(g_calls, 0);
}

struct TypedCase {
    const char *keys;
    long value;
};

void PrintTo(const TypedCase &c, std::ostream *os) { *os << c.keys; }

class TypedValueTest : public FreqControlTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedValueTest, RoundsToTheNearestBaseUnit)
{
    const TypedCase &c = GetParam();
    make("8");
    fc->value(7074000);
    type(c.keys);
    key(FL_Enter, 0, "\r");
    EXPECT_EQ(fc->value(), c.value);
    ASSERT_EQ(g_calls, 1);
    EXPECT_EQ(g_values[0], c.value);
}

INSTANTIATE_TEST_SUITE_P(Texts, TypedValueTest,
                         ::testing::Values(TypedCase{"0", 0}, TypedCase{"7.0746", 7075}, TypedCase{"7.0744", 7074},
                                           TypedCase{"7.0745", 7075}, TypedCase{"99999.999", 99999999},
                                           TypedCase{"3.5", 3500}, TypedCase{"0.0004", 0}));

TEST_F(FreqControlTest, NegativeTypedNumberIsIgnored)
{
    struct Case {
        const char *before_home; // typed, then Home and "-"
        long shown;              // the last number in range
    };
    // Home and "-" turn the text into "-5" or "-5e300", which leaves the value alone. "5e300"
    // passes through "5e3", or 5000.000, before "5e30" leaves the range, hence 5000000.
    for (Case c : {Case{"5", 5000}, Case{"5e300", 5000000}}) {
        SCOPED_TRACE(c.before_home);
        make("8");
        fc->value(7074000);
        type(c.before_home);
        key(FL_Home);
        type("-");
        EXPECT_EQ(fc->value(), c.shown);
        // The negative text is not committed, so the entry stays open and Escape can still undo
        // it.
        key(FL_Enter, 0, "\r");
        EXPECT_EQ(g_calls, 0);
        key(FL_Escape, 0, "\033");
        EXPECT_EQ(fc->value(), 7074000);
    }
}

TEST_F(FreqControlTest, StepKeysDuringAnEntryNotifyAndTypingReplacesThem)
{
    make("8");
    fc->value(7074000);
    type("1");
    // Steps the value that typing has reached, 1000 to 1001, and notifies although the entry is
    // still open.
    key(FL_Page_Up);
    EXPECT_EQ(fc->value(), 1001);
    EXPECT_EQ(g_calls, 1);
    type("4");
    // The step did not touch the typed text: "4" follows "1" and gives 14, so the 1 added by the
    // step is lost.
    EXPECT_EQ(fc->value(), 14000);
    key(FL_Enter, 0, "\r");
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(g_values.back(), 14000);
}

TEST_F(FreqControlTest, CtrlVPastesAndEndsTheEntry)
{
    make("8");
    fc->value(7074000);
    type("14");
    // The last argument picks the clipboard, which Ctrl+V reads, rather than the selection; 6 is
    // the length of the text.
    Fl::copy("3573.5", 6, 1);
    EXPECT_EQ(key('v', FL_CTRL, "\x16"), 1);
    EXPECT_EQ(fc->value(), 3573500);
    EXPECT_EQ(readout(fc), " 3573.500");
    EXPECT_FALSE(run_until([&] { return !point_shown(fc); }, 0.6));
    // No entry left for Escape to undo.
    reset_events();
    Fl::e_keysym = FL_Escape;
    // Asked directly, so the 0 is the control's own answer: with no entry open it leaves Escape to
    // others.
    EXPECT_EQ(fc->handle(FL_KEYBOARD), 0);
    EXPECT_EQ(fc->value(), 3573500);
}

TEST_F(FreqControlTest, ValueEndsAnEntry)
{
    make("8");
    type("14");
    fc->value(3573000);
    EXPECT_EQ(readout(fc), " 3573.000");
    EXPECT_FALSE(run_until([&] { return !point_shown(fc); }, 0.6));
    type("7");
    // The new entry starts from an empty text; left over from before, "14" would have made this
    // 147000.
    EXPECT_EQ(fc->value(), 7000);
}

// ---------------------------------------------------------------- rebuild

TEST_F(FreqControlTest, SetNdigitsRebuildsKeepingScaleAndValue)
{
    struct Case {
        int n;
        int digits;
        const char *max_text;
    };
    // The decimal stays, so the maximum follows the cell count: 99999 * 100 shows as 9999.900. A
    // count of 2 is raised to 4 and 12 is lowered to 10, as with formats.
    for (Case c : {Case{7, 7, "999999.900"}, Case{5, 5, "9999.900"}, Case{2, 4, "999.900"}, Case{12, 10, "2147483.647"}}) {
        SCOPED_TRACE(c.n);
        make("7.1");
        fc->value(1234500);
        fc->set_ndigits(c.n);
        Row r = row_of(fc);
        EXPECT_EQ(static_cast<int>(r.digits.size()), c.digits);
        EXPECT_EQ(r.decimals, 1);
        // 21 is the length of the words before the number, so the comparison ends right after the
        // maximum.
        EXPECT_EQ(std::string(fc->tooltip()).substr(0, 21 + std::strlen(c.max_text)),
                  std::string("Enter frequency (max ") + c.max_text);
        // The value is kept even above the new maximum: four cells reach only 999900.
        EXPECT_EQ(fc->value(), 1234500);
        EXPECT_EQ(g_calls, 0);
        expect_tiled(fc, 46);
        // The new cells are blank until the next render.
        EXPECT_EQ(readout(fc), std::string(c.digits - 1, ' ') + ". ");
        fc->updatevalue();
        // Padded on the left and cut to the cells left of the point: six cells give "  1234",
        // while three give "234" and lose the leading digit.
        std::string left = std::string(10, ' ') + "1234";
        EXPECT_EQ(readout(fc), left.substr(left.size() - (c.digits - 1)) + ".5");
    }
}

TEST_F(FreqControlTest, FontChangeRebuildsAndRenders)
{
    make("7.1");
    fc->value(1234500);
    int max = fc->maximum();
    fc->font(FL_HELVETICA_BOLD);
    Row r = row_of(fc);
    EXPECT_EQ(r.digits.size(), 7u);
    EXPECT_EQ(r.digits.front()->labelfont(), FL_HELVETICA_BOLD);
    EXPECT_EQ(r.point->labelfont(), FL_HELVETICA_BOLD);
    // Unlike set_ndigits(), a font change fills the new cells at once, with no call to
    // updatevalue().
    EXPECT_EQ(readout(fc), "  1234.5");
    EXPECT_EQ(fc->maximum(), max); // the scale of a 1-decimal control survives
    EXPECT_NE(std::string(fc->tooltip()).find("(max 999999.900)"), std::string::npos);
    EXPECT_EQ(g_calls, 0);
    // Still steps and types with the new cells.
    click(r.digits[5]->x() + 2, r.digits[5]->y() + 2, 1); // position 1
    // Position 1 of a row with one decimal is worth 1000 base units.
    EXPECT_EQ(fc->value(), 1235500);
}

// ---------------------------------------------------------------- colours

void expect_colors(cFreqControl *fc, Fl_Color label, Fl_Color background)
{
    Row r = row_of(fc);
    std::vector<Fl_Widget *> parts(r.digits.begin(), r.digits.end());
    parts.push_back(r.point);
    parts.push_back(r.left_filler);
    parts.push_back(r.right_filler);
    for (Fl_Widget *p : parts) {
        EXPECT_EQ(p->labelcolor(), label);
        EXPECT_EQ(p->color(), background);
    }
    EXPECT_EQ(fc->color(), background);
    // The selection colour is the same grey for the digits whether the colours are normal or
    // inverted.
    for (auto *d : r.digits)
        EXPECT_EQ(d->selection_color(), fl_rgb_color(100, 100, 100));
}

TEST_F(FreqControlTest, ColourSettersAndInversion)
{
    make("8");
    expect_colors(fc, FL_YELLOW, FL_BLACK);
    fc->SetONOFFCOLOR(FL_GREEN, FL_BLUE);
    expect_colors(fc, FL_GREEN, FL_BLUE);
    fc->reverse_colors();
    expect_colors(fc, FL_BLUE, FL_GREEN);
    // A setter shows normal colours even while inverted.
    fc->SetONCOLOR(10, 20, 30);
    expect_colors(fc, fl_rgb_color(10, 20, 30), FL_BLUE);
    fc->SetOFFCOLOR(40, 50, 60);
    expect_colors(fc, fl_rgb_color(10, 20, 30), fl_rgb_color(40, 50, 60));
    fc->reverse_colors();
    expect_colors(fc, fl_rgb_color(40, 50, 60), fl_rgb_color(10, 20, 30));
    fc->restore_colors();
    expect_colors(fc, fl_rgb_color(10, 20, 30), fl_rgb_color(40, 50, 60));
    // Rebuilt cells take the current colours.
    fc->set_ndigits(6);
    expect_colors(fc, fl_rgb_color(10, 20, 30), fl_rgb_color(40, 50, 60));
}

TEST_F(FreqControlTest, VisualBeepInvertsBriefly)
{
    make("8");
    fc->visual_beep();
    expect_colors(fc, FL_BLACK, FL_YELLOW);
    // The background turning black again shows that the timer has fired; it can do so only while
    // run_until runs the event loop.
    EXPECT_TRUE(run_until([&] { return fc->color() == FL_BLACK; }, 3));
    expect_colors(fc, FL_YELLOW, FL_BLACK);
}

// Reads one pixel of the window as drawn.
void pixel(Fl_Window *win, int x, int y, unsigned char rgb[3])
{
    // Draws at once, without waiting for the event loop. The window must then be made current,
    // because fl_read_image reads from the current drawing surface.
    win->redraw();
    Fl::flush();
    win->make_current();
    fl_read_image(rgb, x, y, 1, 1);
}

TEST_F(FreqControlTest, DrawsYellowOnBlackAndInverted)
{
    make("8");
    fc->value(14070000);
    run_for(0.1);
    Row r = row_of(fc);
    unsigned char rgb[3];
    // One pixel in from the corner of the point's cell, where only background is expected and not
    // the point itself.
    pixel(win.get(), r.point->x() + 1, r.point->y() + 1, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
    // Somewhere in the leftmost digit ("1") there is yellow ink.
    Fl_Widget *d = r.digits.front();
    std::vector<unsigned char> img(d->w() * d->h() * 3);
    win->redraw();
    Fl::flush();
    win->make_current();
    fl_read_image(img.data(), d->x(), d->y(), d->w(), d->h());
    bool ink = false;
    // Thresholds instead of exact yellow, because smoothed glyph edges mix the ink with the black
    // behind it.
    for (size_t i = 0; i + 2 < img.size(); i += 3)
        ink = ink || (img[i] > 200 && img[i + 1] > 200 && img[i + 2] < 60);
    EXPECT_TRUE(ink);
    fc->reverse_colors();
    pixel(win.get(), r.point->x() + 1, r.point->y() + 1, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 0);
}

// ---------------------------------------------------------------- lifetime

TEST_F(FreqControlTest, DestructionCancelsPendingTimers)
{
    make("8");
    fc->value(7074000);
    type("1");
    ASSERT_TRUE(run_until([&] { return !point_shown(fc); }, 3)) << "the point blinks: blink pending";
    fc->visual_beep();
    ASSERT_EQ(fc->color(), FL_YELLOW) << "inverted, colour restore pending";
    Fl_Widget *d = row_of(fc).digits[7];
    push(d->x() + 2, d->y() + 2, 1);
    ASSERT_EQ(Fl::pushed(), d) << "held digit, repeat pending";
    // Taken after the press, which may itself have notified; only later calls would be stray ones.
    int calls = g_calls;
    // A widget deleted on its own removes itself from its parent, so TearDown does not delete it a
    // second time with the window.
    delete fc;
    fc = nullptr;
    // A stray notification would then record -1 instead of reading the deleted control.
    g_ctrl = nullptr;
    // Past the first repeat (0.5 s): a repeat timer that outlived its digit would step
    // the value and notify again.
    run_for(0.8);
    EXPECT_EQ(g_calls, calls);
    EXPECT_EQ(Fl::pushed(), nullptr);
    // The blink and colour timers would write into the deleted point and cells: the
    // sanitizer run reports that as a use after free.
}

TEST_F(FreqControlTest, RebuildDuringEntryAndHeldDigitIsSafe)
{
    make("8");
    fc->value(7074000);
    type("1");
    Fl_Widget *d = row_of(fc).digits[7];
    push(d->x() + 2, d->y() + 2, 1);
    int calls = g_calls;
    // Deletes the pressed button while it is held, so d must not be used from here on.
    fc->font(FL_COURIER_BOLD);
    run_for(0.8);
    release();
    EXPECT_EQ(g_calls, calls); // the old button's repeat died with it
    // The entry survived the rebuild and still blinks.
    EXPECT_TRUE(run_until([&] { return !point_shown(fc); }, 3));
    type("4");
    key(FL_Enter, 0, "\r");
    // The text "1" outlived the rebuild and "4" was added to it; a fresh entry would have given
    // 4000.
    EXPECT_EQ(fc->value(), 14000);
    EXPECT_EQ(g_values.back(), 14000);
}

} // namespace
