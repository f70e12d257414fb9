// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Frequency display and entry control: a row of 4 to 10 large digit cells with
// a fixed decimal point, like a radio's frequency readout. The value is a count
// of base units (Hz); the cells show it in thousands (kHz) with 1 to 3 decimals.
// Digits step by click, wheel or arrow keys; a typed number replaces the value.
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Group.H>

class Fl_Box;
class Fl_Float_Input;
class Fl_Repeat_Button;
class Fl_Widget;

class cFreqControl : public Fl_Group {
public:
    // Digit texts, shared by every control; cells point at them.
    static const char *Label[10];

    // format: the number of digit cells, optionally followed by "." and the
    // number of decimals ("8", "7.1"). It is not a label. Fits the digit font to
    // the size given, so the display must be open.
    cFreqControl(int x, int y, int w, int h, const char *format);
    ~cFreqControl() override;

    // Sets the value in base units; ends any typed entry. No limit, no notification.
    void value(long v);
    long value() const { return freq_value; }
    // Largest value a step up or a typed entry accepts, in base units.
    int maximum() const { return max_value; }

    // The owner's notification, called after every step attempt and every committed entry.
    void set_change_cb(void (*cb)()) { change_cb = cb; }
    // True: upper half of a digit steps up, lower half down, any button.
    // False: button 1 steps up, button 3 down.
    void set_split_click(bool on) { split_click = on; }
    bool get_split_click() const { return split_click; }

    void IncFreq(int pos);
    void DecFreq(int pos);
    void updatevalue();
    void font(int f);
    void set_ndigits(int n);

    void SetONOFFCOLOR(Fl_Color on, Fl_Color off);
    void SetONCOLOR(unsigned char r, unsigned char g, unsigned char b);
    void SetOFFCOLOR(unsigned char r, unsigned char g, unsigned char b);
    void reverse_colors();
    void restore_colors();
    void visual_beep();

    int handle(int event) override;
    void resize(int x, int y, int w, int h) override;

    // Calls change_cb; the callback stored in the widget base is never used.
    void do_callback();

    static void freq_input_cb(Fl_Widget *w, void *data);

private:
    int handle_key(int event);
    bool entry_in_progress() const;
    void end_entry();
    void fit_font(int start_size, int avail_width);
    void set_limits();
    void place_row(int X, int Y, int W, int filler_h, bool building);
    Fl_Repeat_Button *make_digit(int pos);
    Fl_Box *make_point();
    void apply_colors(Fl_Color label, Fl_Color background);

    Fl_Repeat_Button *digit_buttons[10];
    Fl_Float_Input *entry_field;
    int digit_steps[10];
    Fl_Box *point_box;
    Fl_Box *left_filler;
    Fl_Box *right_filler;
    Fl_Font digit_font;
    Fl_Color off_color;
    Fl_Color on_color;
    Fl_Color pressed_color;
    int digit_count;
    int max_value;
    int min_value;
    int point_width;
    int border;
    int digit_width;
    int digit_top;
    int digit_height;
    int layout_width;
    void (*change_cb)();
    int unit_factor;
    int decimals;
    long freq_value;
    long saved_value;
    bool split_click;
    bool inverted;
    int label_size;
    char tip[100];
};

// Callback of every digit cell; data is the cell's position.
void cbSelectDigit(Fl_Widget *w, void *data);
