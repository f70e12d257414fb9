// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/FreqControl.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Repeat_Button.H>
#include <FL/fl_draw.H>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "toolkit/fltk_versions.h"
#include "widgets/wheel.h"

// Shows a frequency as a row of repeat-button digits with a decimal point, and lets the user
// change it by click, wheel, step keys or typing. freq_value, in base units, is the state behind
// the row; updatevalue divides it by unit_factor and writes the labels. Clicks, wheel and step
// keys end in IncFreq or DecFreq, which check the limits, refresh the row and notify the owner.
// Typed keys go to a hidden input whose callback, freq_input_cb, updates the row at each change
// but notifies only when the text ends in a newline. Timers and focus point at child widgets, so a
// rebuild must carry them over.
const char *cFreqControl::Label[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

namespace {

// With ten digits the highest step is 10^9, which still fits a 32-bit integer.
const int max_digits = 10;
const int min_font_size = 1;

// atoi's reading (blanks, sign, digits) without its undefined overflow.
int read_count(const char *s)
{
    // strtol stops at the first character that is no digit, so "8.2" reads as 8. It also limits
    // its own result to long; the tests below matter where long is wider than int.
    long v = std::strtol(s, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// Keeps the count within 4 to 10: 12 becomes 10, and 3, 0 or a negative count becomes 4. The lower
// bound stays above the three decimals allowed, so at least one digit stands left of the point.
int clamp_digit_count(int n)
{
    if (n > max_digits)
        return max_digits;
    if (n <= 3)
        return 4;
    return n;
}

// Only 1 to 3 decimals have a whole number of base units per lowest digit.
int clamp_decimals(int d)
{
    if (d < 1)
        return 1;
    if (d > 3)
        return 3;
    return d;
}

void blink_point(void *point)
{
    Fl_Widget *p = static_cast<Fl_Widget *>(point);
    if (p->label() && *p->label())
        p->label("");
    else
        p->label(".");
    p->redraw();
    // The timer arms itself again, so the blink runs until someone removes it. It may be stopped
    // while the label is blank, and whoever stops it must see that the point is put back.
    Fl::repeat_timeout(0.2, blink_point, point);
}

void restore_color(void *control)
{
    static_cast<cFreqControl *>(control)->restore_colors();
}

// A held repeat button keeps a timer on itself that its destructor does not cancel;
// deactivating it cancels the timer.
void discard_digit(Fl_Repeat_Button *b)
{
    b->deactivate();
    delete b;
}

} // namespace

cFreqControl::cFreqControl(int x, int y, int w, int h, const char *format)
    : Fl_Group(x, y, w, h, ""),
      digit_buttons{}, entry_field(nullptr), digit_steps{}, point_box(nullptr),
      left_filler(nullptr), right_filler(nullptr),
      digit_font(FL_COURIER), off_color(FL_BLACK), on_color(FL_YELLOW),
      pressed_color(fl_rgb_color(100, 100, 100)),
      digit_count(4), max_value(0), min_value(0), point_width(0), border(2),
      digit_width(0), digit_top(0), digit_height(0), layout_width(w),
      change_cb(nullptr), unit_factor(1), decimals(3), freq_value(0), saved_value(0),
      split_click(true), inverted(false), label_size(FL_NORMAL_SIZE), tip{}
{
    // A null format counts as empty, which ends up as 4 digits with the default 3 decimals.
    if (!format)
        format = "";
    const char *dot = std::strchr(format, '.');
    digit_count = read_count(format);
    if (dot && dot[1])
        decimals = clamp_decimals(read_count(dot + 1));
    // Base units per step of the lowest digit. The point marks thousands of base units, so with 2
    // decimals one lowest step is 10 units, and with 1 decimal it is 100.
    unit_factor = decimals == 1 ? 100 : decimals == 2 ? 10 : 1;

    digit_count = clamp_digit_count(digit_count);
    digit_height = h - 2 * border;
    if (digit_height < 0)
        digit_height = 0;

    // Must come before any digit or point is made: make_digit and make_point read the widths and
    // label size found here.
    fit_font(digit_height + 1, w);
    digit_top = y + border;

    box(FL_DOWN_BOX);
    color(off_color);
    set_limits();

    // Parts right to left, as they stand in the row.
    right_filler = new Fl_Box(0, 0, 0, 0, "");
    // Until end() is called, new widgets join this group by themselves. Digits go in from position
    // 0 upward because make_digit builds each step from the one below.
    for (int i = 0; i < decimals; ++i)
        digit_buttons[i] = make_digit(i);
    point_box = make_point();
    for (int i = decimals; i < digit_count; ++i)
        digit_buttons[i] = make_digit(i);
    left_filler = new Fl_Box(0, 0, 0, 0, "");
    place_row(x, y, w, digit_height, true);
    for (Fl_Box *f : {right_filler, left_filler}) {
        f->box(FL_FLAT_BOX);
        f->labelcolor(on_color);
        f->color(off_color);
    }

    change_cb = nullptr;
    end();

    // Made after end(), so it does not become a child of this control; if another group is current
    // it joins that one and is taken out again below. With no parent to delete it, the destructor
    // has to.
    entry_field = new Fl_Float_Input(0, 0, 24, 24);
    entry_field->callback(freq_input_cb, this);
    // Calls freq_input_cb at each edit, which is how the row follows the typing.
    entry_field->when(FL_WHEN_CHANGED);
    // It only collects typed text; it must never be shown.
    if (Fl_Group *g = entry_field->parent())
        g->remove(entry_field);

    split_click = true;
    inverted = false;
}

cFreqControl::~cFreqControl()
{
    // Both timers hold pointers into this control and must go before the widgets do. The digits
    // are discarded by hand so that a held button's repeat timer is cancelled too; the point and
    // the fillers are left to the group's own destructor.
    Fl::remove_timeout(blink_point, point_box);
    Fl::remove_timeout(restore_color, this);
    for (int i = 0; i < digit_count; ++i) {
        if (digit_buttons[i]) {
            discard_digit(digit_buttons[i]);
            digit_buttons[i] = nullptr;
        }
    }
    delete entry_field;
}

Fl_Repeat_Button *cFreqControl::make_digit(int pos)
{
    Fl_Repeat_Button *b = new Fl_Repeat_Button(0, 0, digit_width, digit_height, " ");
    b->box(FL_FLAT_BOX);
    b->labelcolor(on_color);
    b->color(off_color);
    b->selection_color(pressed_color);
    b->labelfont(digit_font);
    b->labelsize(label_size);
    // The position, counted from the lowest digit, travels inside the user-data pointer itself,
    // and cbSelectDigit casts it back.
    b->callback(cbSelectDigit, reinterpret_cast<void *>(static_cast<intptr_t>(pos)));
    digit_steps[pos] = pos == 0 ? 1 : digit_steps[pos - 1] * 10;
    return b;
}

Fl_Box *cFreqControl::make_point()
{
    Fl_Box *p = new Fl_Box(0, 0, point_width, digit_height, ".");
    p->box(FL_FLAT_BOX);
    p->labelcolor(on_color);
    p->color(off_color);
    p->labelfont(digit_font);
    p->labelsize(label_size);
    return p;
}

void cFreqControl::fit_font(int start_size, int avail_width)
{
    int s = start_size > min_font_size ? start_size : min_font_size;
    fl_font(digit_font, s);
    int line = fl_height() + 1;
    // First shrinks the font until a line fits the digit height; the second loop then shrinks it
    // until the row fits the width. Both stop at min_font_size, so a tiny control ends with a font
    // that may still be too large.
    while (digit_height < line && s > min_font_size) {
        --s;
        fl_font(digit_font, s);
        line = fl_height();
    }
    fl_font(digit_font, s);
    digit_width = static_cast<int>(fl_width("0") + 4.0);
    point_width = digit_width / 2;
    // Eight digits 24 wide and a point of 12 need 204 pixels; in a width of 320 with a border of 2
    // they must stay below 316, so the size is kept.
    while (digit_count * digit_width + point_width >= avail_width - 2 * border && s > min_font_size) {
        --s;
        fl_font(digit_font, s);
        digit_width = static_cast<int>(fl_width("0") + 4.0);
        point_width = digit_width / 2;
    }
    label_size = fl_height();
}

// (10^digits - 1) in units of the lowest digit, held to what a 32-bit value can carry.
void cFreqControl::set_limits()
{
    long long top = 1;
    for (int i = 0; i < digit_count; ++i)
        top *= 10;
    // Eight digits with 3 decimals give 99999999, shown in the tip as 99999.999. Ten digits give
    // at least 9999999999, which needs long long here and is then cut to INT_MAX.
    top = (top - 1) * unit_factor;
    min_value = 0;
    max_value = top > INT_MAX ? INT_MAX : static_cast<int>(top);
    std::snprintf(tip, sizeof tip, "Enter frequency (max %.3f) or\nLeft/Right/Up/Down/Pg_Up/Pg_Down",
                  max_value / 1000.0);
    // FLTK keeps the pointer and makes no copy, so the text has to live in a member.
    tooltip(tip);
}

// Lays the row out right to left, centred in the spare space. A new control starts the
// row half the spare space from the right edge and gives the left filler the larger
// share; a rebuilt or resized one puts the row flush against the right filler and gives
// the left filler the smaller share. With odd spare space the two are a pixel apart.
void cFreqControl::place_row(int X, int Y, int W, int filler_h, bool building)
{
    // Negative when the row is wider than the control. The fillers then get width 0 and the digits
    // keep their size, overhanging both sides about equally.
    int spare = W - digit_count * digit_width - point_width - 2 * border;
    int half = spare / 2;
    int rest = spare - half;
    int top = Y + border;
    right_filler->resize(X + W - border - rest, top, rest > 0 ? rest : 0, filler_h);
    int edge = X + W - border - (building ? half : rest);
    for (int i = 0; i < decimals; ++i) {
        edge -= digit_width;
        digit_buttons[i]->resize(edge, top, digit_width, digit_height);
    }
    edge -= point_width;
    point_box->resize(edge, top, point_width, digit_height);
    for (int i = decimals; i < digit_count; ++i) {
        edge -= digit_width;
        digit_buttons[i]->resize(edge, top, digit_width, digit_height);
    }
    int left_w = building ? edge - (X + border) : half;
    left_filler->resize(X + border, top, left_w > 0 ? left_w : 0, filler_h);
}

void cFreqControl::value(long v)
{
    // Setting saved_value as well makes this the value of record. A value set by the program ends
    // a typed entry and does not notify the owner.
    freq_value = saved_value = v;
    Fl::remove_timeout(blink_point, point_box);
    updatevalue();
}

void cFreqControl::updatevalue()
{
    long q = freq_value / unit_factor;
    if (q > 0) {
        for (int i = 0; i < digit_count; ++i) {
            // Digits are peeled off from the lowest: 7074000 with a unit_factor of 1 reads
            // 7074.000, and once q runs out the positions further left go blank.
            digit_buttons[i]->label(q ? Label[q % 10] : "");
            q /= 10;
        }
    } else {
        // With nothing positive to show, the four lowest positions read zero, which is 0.000 with
        // three decimals.
        for (int i = 0; i < digit_count; ++i)
            digit_buttons[i]->label(i < 4 ? Label[0] : "");
    }
    // A blink may have left the point blank.
    point_box->label(".");
    redraw();
}

// A position the control lacks counts as a refused step: value kept, owner told.
void cFreqControl::IncFreq(int pos)
{
    if (pos >= 0 && pos < digit_count) {
        // Position 2 with a unit_factor of 10 moves the value by 1000 base units.
        long long step = static_cast<long long>(digit_steps[pos]) * unit_factor;
        // A step is taken whole or not at all: with a maximum of 99999999, adding 100 to 99999950
        // leaves the value alone. Summing as double avoids overflow where long has 32 bits.
        if (static_cast<double>(freq_value) + static_cast<double>(step) <= max_value)
            freq_value += static_cast<long>(step);
    }
    updatevalue();
    do_callback();
}

void cFreqControl::DecFreq(int pos)
{
    if (pos >= 0 && pos < digit_count) {
        long long step = static_cast<long long>(digit_steps[pos]) * unit_factor;
        // The same rule at the lower end: 500 minus a step of 1000 would fall below 0, so 500
        // stays.
        if (static_cast<double>(freq_value) - static_cast<double>(step) >= min_value)
            freq_value -= static_cast<long>(step);
    }
    updatevalue();
    do_callback();
}

void cFreqControl::do_callback()
{
    // Calls the owner's plain function, not FLTK's widget callback, and does nothing while none is
    // set.
    if (change_cb)
        change_cb();
}

void cFreqControl::font(int f)
{
    digit_font = static_cast<Fl_Font>(f);
    // Digit widths and label size depend on the font, so the row is rebuilt with the same count.
    // The new buttons come up blank, which is why updatevalue must follow.
    set_ndigits(digit_count);
    updatevalue();
}

void cFreqControl::set_ndigits(int n)
{
    // An entry in progress survives the rebuild: its blink moves to the new point.
    bool typing = entry_in_progress();
    // The timer's argument is the point box, so it has to be removed before the box is deleted.
    Fl::remove_timeout(blink_point, point_box);
    delete point_box;
    point_box = nullptr;
    // Keys reach the control through a focused digit; keep the focus on the same position.
    int focused = -1;
    for (int i = 0; i < digit_count; ++i) {
        if (digit_buttons[i] && Fl::focus() == digit_buttons[i])
            focused = i;
        if (digit_buttons[i]) {
            remove(digit_buttons[i]);
            discard_digit(digit_buttons[i]);
            digit_buttons[i] = nullptr;
        }
    }

    // Changed only now, because the loop above has to walk the old count to reach each old button.
    digit_count = clamp_digit_count(n);
    fit_font(h() - 2 * border, layout_width);
    digit_top = y() + border;
    set_limits();

    Fl_Group *current = Fl_Group::current();
    // With no current group the new widgets join nothing by themselves. insert then puts each just
    // before left_filler, which keeps the children in right-to-left order, and the caller's
    // current group is restored afterwards.
    Fl_Group::current(nullptr);
    for (int i = 0; i < decimals; ++i) {
        digit_buttons[i] = make_digit(i);
        insert(*digit_buttons[i], left_filler);
    }
    point_box = make_point();
    insert(*point_box, left_filler);
    for (int i = decimals; i < digit_count; ++i) {
        digit_buttons[i] = make_digit(i);
        insert(*digit_buttons[i], left_filler);
    }
    Fl_Group::current(current);

    place_row(x(), y(), w(), digit_height, false);
    // If the focused position is gone, the highest remaining digit takes the focus: position 7
    // becomes 5 when the count drops to 6.
    if (focused >= 0)
        Fl::focus(digit_buttons[focused < digit_count ? focused : digit_count - 1]);
    if (typing)
        Fl::add_timeout(0.2, blink_point, point_box);
    redraw();
}

void cFreqControl::resize(int x, int y, int w, int h)
{
    // Fl_Group scales its children in its own way, so place_row has to run afterwards to set the
    // real layout. Digits keep their size; the fillers take up the change.
    Fl_Group::resize(x, y, w, h);
    int filler_h = h - 2 * border;
    place_row(x, y, w, filler_h > 0 ? filler_h : 0, false);
    redraw();
}

void cFreqControl::apply_colors(Fl_Color label, Fl_Color background)
{
    // The colours are painted but not stored, so reverse_colors can swap them on screen while
    // on_color and off_color stay ready for restore_colors.
    for (int i = 0; i < digit_count; ++i) {
        digit_buttons[i]->labelcolor(label);
        digit_buttons[i]->color(background);
    }
    for (Fl_Widget *p : {static_cast<Fl_Widget *>(point_box), static_cast<Fl_Widget *>(left_filler),
                         static_cast<Fl_Widget *>(right_filler)}) {
        p->labelcolor(label);
        p->color(background);
    }
    color(background);
    redraw();
}

void cFreqControl::SetONOFFCOLOR(Fl_Color on, Fl_Color off)
{
    on_color = on;
    off_color = off;
    apply_colors(on_color, off_color);
}

void cFreqControl::SetONCOLOR(unsigned char r, unsigned char g, unsigned char b)
{
    on_color = fl_rgb_color(r, g, b);
    apply_colors(on_color, off_color);
}

void cFreqControl::SetOFFCOLOR(unsigned char r, unsigned char g, unsigned char b)
{
    off_color = fl_rgb_color(r, g, b);
    apply_colors(on_color, off_color);
}

void cFreqControl::reverse_colors()
{
    inverted = true;
    apply_colors(off_color, on_color);
}

void cFreqControl::restore_colors()
{
    inverted = false;
    apply_colors(on_color, off_color);
}

void cFreqControl::visual_beep()
{
    reverse_colors();
    // The swap lasts a tenth of a second; the destructor removes this timer if the control goes
    // first.
    Fl::add_timeout(0.1, restore_color, this);
}

// The blink timer is the entry's only state: pending exactly while typing.
bool cFreqControl::entry_in_progress() const
{
    // Callback and argument must both match, so another control's blink does not count.
    return Fl::has_timeout(blink_point, point_box) != 0;
}

void cFreqControl::end_entry()
{
    Fl::remove_timeout(blink_point, point_box);
    // The blink may have stopped in its blank phase.
    point_box->label(".");
    point_box->redraw();
}

int cFreqControl::handle(int event)
{
    switch (event) {
    case FL_MOUSEWHEEL: {
        int d = wheel_delta(false); // one step per event, Shift or not
        if (d == 0)
            return 1;
        // The digit under the pointer takes the step, a positive delta lowering it. Over the point
        // or the fillers the event goes on to the group.
        for (int i = 0; i < digit_count; ++i) {
            if (Fl::event_inside(digit_buttons[i])) {
                if (d > 0)
                    DecFreq(i);
                else
                    IncFreq(i);
                return 1;
            }
        }
        return Fl_Group::handle(event);
    }
    case FL_KEYBOARD:
        return handle_key(event);
    default:
        return Fl_Group::handle(event);
    }
}

int cFreqControl::handle_key(int event)
{
    struct StepKey {
        int key;
        int pos;
        int shifted_pos;
        bool up;
    };
    // Each row gives a key, its position without and with Shift, and its direction. With a
    // unit_factor of 1, Up adds 1000 base units and Shift+Up 100000. A four-digit control has no
    // position 4 or 5, and IncFreq and DecFreq refuse those steps.
    static const StepKey step_keys[] = {
        {FL_Left, 2, 4, false},   {FL_Right, 2, 4, true},       {FL_Up, 3, 5, true},
        {FL_Down, 3, 5, false},   {FL_Page_Up, 0, 1, true},     {FL_Page_Down, 0, 1, false},
    };

    int key = Fl::event_key();
    for (const StepKey &k : step_keys) {
        if (k.key != key)
            continue;
        int pos = Fl::event_state(FL_SHIFT) ? k.shifted_pos : k.pos;
        if (k.up)
            IncFreq(pos);
        else
            DecFreq(pos);
        return 1;
    }

    // Tested before the entry branch, so the input gets the paste key whether or not an entry is
    // running, and a running one ends.
    if (Fl::event_state(FL_CTRL) && key == 'v') {
        entry_field->handle(event);
        end_entry();
        return 1;
    }

    if (entry_in_progress()) {
        if (key == FL_Escape) {
            Fl::remove_timeout(blink_point, point_box);
            // Typing has already moved freq_value, so Escape goes back to the value from before
            // the entry. The owner heard of none of it and is not notified.
            freq_value = saved_value;
            updatevalue();
            return 1;
        }
        if (key == FL_Enter || key == FL_KP_Enter) {
            // The newline tells freq_input_cb to commit.
            toolkit::insert_position(*entry_field, entry_field->size());
            // Moving the position to the end takes the mark along, so replace deletes nothing and
            // the newline lands last, where freq_input_cb looks for it.
            entry_field->replace(toolkit::insert_position(*entry_field), entry_field->mark(), "\n", 1);
            return entry_field->handle(event);
        }
        return entry_field->handle(event);
    }

    const char *text = Fl::event_text();
    if (text && text[0] >= '0' && text[0] <= '9') {
        // A digit starts the entry, and the pending timer is what marks it as running, so the next
        // key takes the branch above.
        Fl::add_timeout(0.0, blink_point, point_box);
        entry_field->value("");
        // Has to be saved before the key is passed on, because freq_input_cb overwrites freq_value
        // as soon as the digit arrives.
        saved_value = freq_value;
        return entry_field->handle(event);
    }
    return Fl_Group::handle(event);
}

void cFreqControl::freq_input_cb(Fl_Widget *, void *data)
{
    cFreqControl *fc = static_cast<cFreqControl *>(data);
    const char *text = fc->entry_field->value();
    // The text counts thousands of base units, and the 0.5 rounds: "7074.5" gives 7074500.5, cut
    // to 7074500 below.
    double x = std::strtod(text, nullptr) * 1000.0 + 0.5;
    double whole = std::trunc(x);
    // Out of range (or not a number): keep the last accepted value, stay in the entry.
    if (!(whole <= fc->max_value && whole >= fc->min_value))
        return;
    fc->freq_value = static_cast<long>(whole);
    fc->updatevalue();
    size_t n = std::strlen(text);
    // Without a newline only the row has changed. With it the entry is committed: updatevalue has
    // just restored the point, so removing the timer is enough, and then the owner is told.
    if (n > 0 && text[n - 1] == '\n' && x > 0) {
        Fl::remove_timeout(blink_point, fc->point_box);
        fc->do_callback();
    }
}

void cbSelectDigit(Fl_Widget *w, void *data)
{
    // Relies on the digits being direct children of the control.
    cFreqControl *fc = static_cast<cFreqControl *>(w->parent());
    int pos = static_cast<int>(reinterpret_cast<intptr_t>(data));
    if (fc->get_split_click()) {
        // The lower half steps down and the rest up: in a control at y 10 with height 50 the
        // middle is 35, so a click at 40 lowers the digit and one at 35 raises it.
        if (Fl::event_y() > fc->y() + fc->h() / 2)
            fc->DecFreq(pos);
        else
            fc->IncFreq(pos);
    } else if (Fl::event_button1()) {
        // Without split clicks the button decides: left raises, right lowers, and the middle one
        // changes nothing.
        fc->IncFreq(pos);
    } else if (Fl::event_button3()) {
        fc->DecFreq(pos);
    }
    fc->redraw();
}
