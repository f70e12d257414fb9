// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Combo box, list box and their pop-up list.
//
// Fl_ComboBox is a value field, an arrow button and a pop-up list that opens
// under (or over) the field. Fl_ListBox is the variant whose field is a plain
// box the user cannot type into.
#pragma once

#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>

#include <string>

class Fl_Box;
class Fl_Button;
class Fl_Input;
class Fl_Select_Browser;
class Fl_ComboBox;

// One entry of a combo box: an owned copy of the text and the caller's pointer.
struct ComboItem {
    char* text;
    void* data;
};

// The drop-down half of a combo box: a borderless modal child window holding
// one select browser, one line per item.
class Fl_PopBrowser : public Fl_Window {
    friend class Fl_ComboBox;

public:
    Fl_PopBrowser(int x, int y, int w, int h, const char* label);
    ~Fl_PopBrowser() override;

    int handle(int event) override;

    void add(const char* text, void* data);
    void clear();
    void sort();
    void clear_kbd();

    // Opens the list; (x, y) is its top-left corner when it opens below.
    void popshow(int x, int y);
    void pophide();

    static void popbrwsr_cb_i(Fl_Widget* w, long);

protected:
    Fl_Select_Browser* list;
    int list_h;
    int list_w;
    std::string typeahead;
    Fl_ComboBox* owner;
    Fl_Widget* top_window;
};

// The list's callback.
void popbrwsr_cb(Fl_Widget* w, long data);

class Fl_ComboBox : public Fl_Group {
    friend class Fl_PopBrowser;

public:
    // kind 1 makes the box kind (no text entry); any other value the input kind.
    Fl_ComboBox(int x, int y, int w, int h, const char* label = nullptr, int kind = 0);
    ~Fl_ComboBox() override;

    int handle(int event) override;
    void resize(int x, int y, int w, int h) override;

    void type(int t);
    void readonly(bool yes = true);

    const char* value();
    void value(const char* s);
    void put_value(const char* s);

    void index(int i);
    int index();
    // The text typed into the list before Enter, when it named no entry: the callback then
    // ran with the choice as it was, for the caller to judge the name. "" after any other pick.
    const std::string& typed() const { return typed_text; }

    void insert(const char* s, void* d);
    void add(const char* s, void* d = nullptr);
    void clear();
    void sort();

    int lsize();
    int numrows();

    void textfont(int f);
    void textsize(unsigned char s);
    void textcolor(Fl_Color c);

    // Colours the value field and the list; the group keeps its own colour.
    void color(Fl_Color c);
    Fl_Color color() const;

    void fl_popbrwsr(Fl_Widget* w);

    int val_x() { return x(); }
    int val_y() { return y(); }
    int val_w() { return w() - h(); }
    int val_h() { return h(); }
    int btn_x() { return x() + w() - h(); }
    int btn_y() { return y(); }
    int btn_w() { return h(); }
    int btn_h() { return h(); }

protected:
    Fl_Button* button;
    Fl_Box* value_box;
    Fl_Input* value_input;
    Fl_PopBrowser* popup;
    ComboItem** items;
    int item_count;
    int item_capacity;
    int flags;
    int max_rows;
    int kind;
    int cur_index;

private:
    void show_item(int i);
    std::string typed_text;
};

// The arrow button's callback: opens the list of the button's combo box.
void btnComboBox_cb(Fl_Widget* w, void* data);

class Fl_ListBox : public Fl_ComboBox {
public:
    Fl_ListBox(int x, int y, int w, int h, const char* label = nullptr);
    ~Fl_ListBox() override;
};
