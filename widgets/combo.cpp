// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/combo.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Select_Browser.H>
#include <FL/fl_draw.H>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A combo box keeps its entries in a growable array and mirrors them as rows in a pop-up list, row
// n standing for items[n-1]. The arrow button or the Down key ends in fl_popbrwsr, which sets the
// list's owner, empties the typed prefix and calls popshow; popshow places the list and grabs
// events. A click or Enter then closes the list, updates the choice and runs the combo box
// callback, while Escape or a press outside closes it without one. Insert, clear and sort change
// the array and the rows together, because picks are resolved by row number.
const int capacity_step = 100;

int fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Compares at most n characters with ASCII letters folded to lower case, so the
// order does not depend on the locale; '_' and friends sort before letters.
int compare_nocase(const char* a, const char* b, size_t n = static_cast<size_t>(-1))
{
    // The default n is the largest size_t, so the end of the text stops the loop; a smaller n
    // makes this a prefix test. "Beta" against "be" with n = 2 gives 0. When one text ends first
    // its 0 compares lower, so "usb" sorts before "usb-d".
    for (; n; --n, ++a, ++b) {
        int ca = fold(static_cast<unsigned char>(*a));
        int cb = fold(static_cast<unsigned char>(*b));
        if (ca != cb)
            return ca - cb;
        if (!ca)
            return 0;
    }
    return 0;
}

// qsort hands over pointers to array elements, and the elements are themselves pointers, hence the
// double indirection.
int DataCompare(const void* a, const void* b)
{
    const ComboItem* ia = *static_cast<ComboItem* const*>(a);
    const ComboItem* ib = *static_cast<ComboItem* const*>(b);
    int r = compare_nocase(ia->text, ib->text);
    return (r > 0) - (r < 0);
}

// The caller owns the copy and must release it with delete[]. The size includes the terminating
// null: "USB" takes 4 bytes.
char* copy_text(const char* s)
{
    size_t n = std::strlen(s) + 1;
    char* t = new char[n];
    std::memcpy(t, s, n);
    return t;
}

} // namespace

// ---------------------------------------------------------------- pop-up list

Fl_PopBrowser::Fl_PopBrowser(int X, int Y, int W, int H, const char* L)
    : Fl_Window(X, Y, W, H, L), list(nullptr), list_h(H), list_w(W), owner(nullptr), top_window(nullptr)
{
    clear_border();
    box(FL_BORDER_BOX);
    align(FL_ALIGN_INSIDE);
    // Created while this window is the current group, so it becomes child(0), which handle() uses
    // to tell presses inside the list from those outside.
    list = new Fl_Select_Browser(0, 0, W, H, "");
    list->callback(popbrwsr_cb);
    list->align(FL_ALIGN_INSIDE);
    end();
    set_modal();
}

Fl_PopBrowser::~Fl_PopBrowser()
{
    // A list destroyed while open must not leave the toolkit grabbing a dead window.
    if (Fl::grab() == this)
        Fl::grab(nullptr);
    // Deleting a child also removes it from its group, so the group's own destructor does not free
    // it again.
    delete list;
}

void Fl_PopBrowser::add(const char* text, void* data)
{
    list->add(text, data);
}

void Fl_PopBrowser::clear()
{
    list->clear();
}

void Fl_PopBrowser::sort()
{
}

void Fl_PopBrowser::clear_kbd()
{
    typeahead.clear();
}

// Does nothing without an owner, rows or a shown enclosing window. Otherwise it picks a place
// below or above the owner, maps the window and takes the grab.
void Fl_PopBrowser::popshow(int x, int y)
{
    if (!owner || list->size() == 0)
        return;
    // A child window can only be mapped inside a window that is on screen.
    Fl_Window* holder = window();
    if (!holder || !holder->shown())
        return;

    int rows = owner->numrows();
    // Rows are as high as the list's own font, whatever was drawn last.
    fl_font(list->textfont(), list->textsize());
    int fh = fl_height();
    if (owner->lsize() < rows)
        rows = owner->lsize();

    // The stored index can be out of range, for instance after clear() and a shorter refill. The
    // row is then looked up by the text on display, and the first row is used if that fails too.
    int n = owner->lsize();
    int i = owner->index();
    if (i < 0 || i >= n) {
        i = 0;
        const char* shown = owner->value();
        for (int k = 0; k < n; ++k) {
            if (shown && std::strcmp(owner->items[k]->text, shown) == 0) {
                i = k;
                break;
            }
        }
    }

    top_window = owner;
    while (top_window->parent())
        top_window = top_window->parent();
    int H = top_window->h();

    // Drop rows until the list fits under the field, keeping at least one. With 16-pixel rows, y =
    // 300 and H = 400, 8 rows need 132 pixels; 6 rows need 100 and just fit.
    int rows_b = rows;
    int height_b = rows * fh + 4;
    while (rows_b > 1 && y + height_b > H) {
        rows_b -= 1;
        height_b -= fh;
    }

    // The same above the field. Top and height change by one row together, so the bottom edge
    // stays on the field's top. For a field at y = 276, 8 rows start at 144 and nothing is
    // dropped.
    int rows_a = rows;
    int height_a = rows * fh + 4;
    int y_a = owner->y() - height_a;
    while (rows_a > 1 && y_a < 0) {
        rows_a -= 1;
        y_a += fh;
        height_a -= fh;
    }

    int py = y;
    int ph = height_b;
    // Above wins only if it shows more rows, as with 8 against 6; a tie opens below.
    if (rows_b < rows_a) {
        py = y_a;
        ph = height_a;
    }

    list->size(list_w, ph);
    resize(x, py, list_w, ph);
    list->topline(i);

    list->show();
    Fl_Window::show();
    for (Fl_Widget* p = list; p; p = p->parent())
        p->set_visible();
    top_window->damage(FL_DAMAGE_ALL);
    top_window->redraw();
    // With the grab, presses outside the list reach handle() too, which is how they close it.
    Fl::grab(this);
}

void Fl_PopBrowser::pophide()
{
    hide();
    if (top_window) {
        top_window->damage(FL_DAMAGE_ALL);
        top_window->redraw();
    }
    if (Fl::grab() == this)
        Fl::grab(nullptr);
    // Focus goes back to the button, inside the combo box, so that Down can open the list again.
    // The cast needs the parent to be a Fl_ComboBox.
    Fl::focus(static_cast<Fl_ComboBox*>(parent())->button);
}

int Fl_PopBrowser::handle(int event)
{
    if (event == FL_PUSH && !Fl::event_inside(child(0))) {
        pophide();
        return 1;
    }
    // The group's handler, not the window's: the show event that reaches child
    // windows when the enclosing window appears must not map the list.
    if (event != FL_KEYDOWN)
        return Fl_Group::handle(event);

    Fl_ComboBox* cb = static_cast<Fl_ComboBox*>(parent());
    int key = Fl::event_key();
    const char* text = Fl::event_text();
    unsigned char ch = text ? static_cast<unsigned char>(text[0]) : 0;
    // Rows count from 1 and 0 means no selection, so the matching item is sel - 1.
    int sel = list->value();

    if (key == FL_Down) {
        if (sel < list->size())
            list->select(++sel, 1);
        list->bottomline(sel);
        return 1;
    }
    if (key == FL_Up && sel > 1) {
        list->select(sel - 1, 1);
        return 1;
    }
    if (ch == '\r' || key == FL_Enter) {
        // A whole name typed that is no entry (and not the start of the one highlighted) is
        // not a pick of whatever happened to be highlighted: the caller gets the name.
        const std::string typed = typeahead;
        // Closed before the callback runs, so the caller's code does not run under the grab.
        pophide();
        int exact = -1;
        for (int i = 0; i < cb->item_count && exact < 0; ++i)
            if (compare_nocase(cb->items[i]->text, typed.c_str()) == 0)
                exact = i;
        const bool starts_highlighted =
            sel >= 1 && compare_nocase(cb->items[sel - 1]->text, typed.c_str(), typed.size()) == 0;
        // With "Alpha" and "Beta", typing "be" highlights Beta and Enter picks it. Typing "bex"
        // leaves Beta highlighted, but Beta does not start with "bex", so the choice stays and
        // typed() returns "bex". With nothing typed or highlighted, index(-1) changes nothing, yet
        // the callback still runs.
        if (!typed.empty() && exact < 0 && !starts_highlighted)
            cb->typed_text = typed;
        else
            cb->index(exact >= 0 ? exact : sel - 1);
        cb->do_callback();
        return 1;
    }
    if (ch == '\b' || key == FL_BackSpace) {
        if (!typeahead.empty())
            typeahead.pop_back();
        return 1;
    }
    if (ch == 27 || key == FL_Escape) {
        pophide();
        return 0;
    }
    if (!ch)
        return 0;
    // The first item starting with the whole prefix is highlighted. Without a match the character
    // stays in the prefix and the highlight does not move.
    typeahead += static_cast<char>(ch);
    for (int i = 0; i < cb->item_count; ++i) {
        if (compare_nocase(cb->items[i]->text, typeahead.c_str(), typeahead.size()) == 0) {
            list->select(i + 1, 1);
            return 1;
        }
    }
    return 0;
}

void Fl_PopBrowser::popbrwsr_cb_i(Fl_Widget* w, long)
{
    Fl_Select_Browser* lst = static_cast<Fl_Select_Browser*>(w);
    Fl_PopBrowser* pop = static_cast<Fl_PopBrowser*>(lst->parent());
    Fl_ComboBox* cb = static_cast<Fl_ComboBox*>(pop->parent());
    int line = lst->value();
    if (line == 0)
        return;
    // The row number was read beforehand, since this resets it.
    lst->deselect();
    cb->value(lst->text(line));
    // value() settles on the first item with this text. Setting the index afterwards keeps the row
    // really clicked: with rows A, B, A, a click on the third gives 2, not 0.
    cb->cur_index = line - 1;
    pop->pophide();
    cb->do_callback();
}

void popbrwsr_cb(Fl_Widget* w, long data)
{
    Fl_PopBrowser::popbrwsr_cb_i(w, data);
}

// ---------------------------------------------------------------- combo box

Fl_ComboBox::Fl_ComboBox(int X, int Y, int W, int H, const char* L, int k)
    : Fl_Group(X, Y, W, H, L), button(nullptr), value_box(nullptr), value_input(nullptr), popup(nullptr),
      items(nullptr), item_count(0), item_capacity(0), flags(0), max_rows(8), kind(k), cur_index(0)
{
    // Exactly one of value_box and value_input is created; the other stays null, and later methods
    // test value_box to choose between them.
    if (kind == 1) {
        value_box = new Fl_Box(FL_DOWN_BOX, X, Y, W - H, H, "");
        value_box->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
        value_box->color(FL_BACKGROUND2_COLOR);
    } else {
        value_input = new Fl_Input(X, Y, W - H, H, "");
        value_input->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
        value_input->readonly(true);
    }
    button = new Fl_Button(X + W - H + 1, Y, H - 1, H, "@2>");
    button->callback(btnComboBox_cb, nullptr);

    items = new ComboItem*[capacity_step]();
    item_capacity = capacity_step;
    item_count = 0;
    flags = 0;

    try {
        // Built before end(), so the list becomes a child of this group; its handlers reach the
        // combo box through parent().
        popup = new Fl_PopBrowser(X, Y, W, H, "");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the array must be freed here.
        delete[] items;
        throw;
    }
    popup->align(FL_ALIGN_INSIDE);

    cur_index = 0;
    end();
    max_rows = 8;
}

Fl_ComboBox::~Fl_ComboBox()
{
    delete popup;
    for (int i = 0; i < item_count; ++i) {
        delete[] items[i]->text;
        delete items[i];
    }
    delete[] items;
}

int Fl_ComboBox::handle(int event)
{
    if (event == FL_KEYDOWN && Fl::event_key() == FL_Down) {
        fl_popbrwsr(this);
        return 1;
    }
    return Fl_Group::handle(event);
}

void Fl_ComboBox::resize(int X, int Y, int W, int H)
{
    // The group's own resize may scale the children, so field and button are placed again
    // afterwards. At 200 by 24 the field is 176 wide and the button a 24-pixel square.
    Fl_Group::resize(X, Y, W, H);
    Fl_Widget* field = value_box ? static_cast<Fl_Widget*>(value_box) : value_input;
    field->resize(val_x(), val_y(), val_w(), val_h());
    button->resize(btn_x(), btn_y(), btn_w(), btn_h());
}

void Fl_ComboBox::type(int t)
{
    flags = t;
}

void Fl_ComboBox::readonly(bool yes)
{
    if (!value_input)
        return;
    value_input->readonly(yes);
    value_input->selection_color(yes ? fl_rgb_color(173, 216, 230) : FL_SELECTION_COLOR);
}

// The text belongs to the field, so the pointer should not be kept across a change of value.
const char* Fl_ComboBox::value()
{
    return value_box ? value_box->label() : value_input->value();
}

// The caller must have checked that i is within the items.
void Fl_ComboBox::show_item(int i)
{
    if (value_box) {
        // The box keeps its own copy: clear() frees the item texts.
        value_box->copy_label(items[i]->text);
        value_box->redraw_label();
    } else {
        value_input->value(items[i]->text);
    }
}

// The first match wins, ignoring ASCII case if bit 2 of the type is set. Without a match the
// display and index stay as they are, but the typed name is still forgotten.
void Fl_ComboBox::value(const char* s)
{
    if (!s)
        return;
    typed_text.clear();
    for (int i = 0; i < item_count; ++i) {
        bool match = (flags & 2) ? compare_nocase(items[i]->text, s) == 0 : std::strcmp(items[i]->text, s) == 0;
        if (match) {
            cur_index = i;
            show_item(i);
            return;
        }
    }
}

void Fl_ComboBox::put_value(const char* s)
{
    value(s);
}

void Fl_ComboBox::index(int i)
{
    // Cleared before the range check, so an index out of range also drops an earlier typed name.
    typed_text.clear();
    if (i < 0 || i >= item_count)
        return;
    cur_index = i;
    show_item(i);
}

int Fl_ComboBox::index()
{
    return cur_index;
}

void Fl_ComboBox::insert(const char* s, void* d)
{
    if (!s)
        return;
    // Both pointers keep ownership until the row has been added, so an exception there leaks
    // nothing. ComboItem does not free its text itself, hence the separate release.
    std::unique_ptr<char[]> text(copy_text(s));
    std::unique_ptr<ComboItem> item(new ComboItem{text.get(), d});
    popup->add(item->text, d);
    text.release();
    items[item_count] = item.release();
    item_count += 1;
    // Growing as soon as the array is full keeps a free slot for the next insert: the 100th item
    // raises the capacity to 200. Only the pointers move; the items stay where they are.
    if (item_count == item_capacity) {
        ComboItem** grown = new ComboItem*[item_capacity + capacity_step]();
        std::memcpy(grown, items, sizeof(ComboItem*) * item_count);
        delete[] items;
        items = grown;
        item_capacity += capacity_step;
    }
}

void Fl_ComboBox::add(const char* s, void* d)
{
    if (!s)
        return;
    if (!std::strchr(s, '|')) {
        insert(s, d);
        return;
    }
    std::string rest = s;
    std::string::size_type bar;
    // "a|b|c" inserts a and b here and c after the loop. A trailing bar adds no entry, while
    // "a||b" yields an empty one. Pieces get a null data pointer; d goes only with text that has
    // no bar.
    while ((bar = rest.find('|')) != std::string::npos) {
        std::string piece = rest.substr(0, bar);
        bool skip = false;
        if (flags & 2) {
            for (int i = 0; i < item_count && !skip; ++i)
                skip = std::strcmp(items[i]->text, piece.c_str()) == 0;
        }
        if (!skip)
            insert(piece.c_str(), nullptr);
        rest.erase(0, bar + 1);
    }
    if (!rest.empty())
        insert(rest.c_str(), nullptr);
}

// Leaves the displayed value, the current index and the array's capacity alone.
void Fl_ComboBox::clear()
{
    popup->clear();
    if (item_count == 0)
        return;
    for (int i = 0; i < item_count; ++i) {
        delete[] items[i]->text;
        delete items[i];
        items[i] = nullptr;
    }
    item_count = 0;
}

void Fl_ComboBox::sort()
{
    // The rows are rebuilt from the sorted array, so that row numbers still match item positions.
    popup->clear();
    std::qsort(items, item_count, sizeof(ComboItem*), DataCompare);
    for (int i = 0; i < item_count; ++i)
        popup->add(items[i]->text, items[i]->data);
}

int Fl_ComboBox::lsize()
{
    return item_count;
}

int Fl_ComboBox::numrows()
{
    return max_rows;
}

void Fl_ComboBox::textfont(int f)
{
    if (value_box)
        value_box->labelfont(f);
    else
        value_input->textfont(f);
}

void Fl_ComboBox::textsize(unsigned char s)
{
    if (value_box)
        value_box->labelsize(s);
    else
        value_input->textsize(s);
}

void Fl_ComboBox::textcolor(Fl_Color c)
{
    if (value_box)
        value_box->labelcolor(c);
    else
        value_input->textcolor(c);
}

void Fl_ComboBox::color(Fl_Color c)
{
    if (value_box)
        value_box->color(c);
    else
        value_input->color(c);
    popup->color(c);
}

Fl_Color Fl_ComboBox::color() const
{
    return value_box ? value_box->color() : value_input->color();
}

void Fl_ComboBox::fl_popbrwsr(Fl_Widget* w)
{
    int x = w->x();
    int y = w->y() + w->h();
    // The owner must be set before popshow, which returns at once without one. Emptying the prefix
    // makes each opening start a new name.
    popup->owner = this;
    popup->clear_kbd();
    popup->popshow(x, y);
}

void btnComboBox_cb(Fl_Widget* w, void*)
{
    Fl_ComboBox* cb = static_cast<Fl_ComboBox*>(w->parent());
    if (cb)
        cb->fl_popbrwsr(cb);
}

// Kind 1 selects the box field, so there is no input and readonly() has no effect.
Fl_ListBox::Fl_ListBox(int x, int y, int w, int h, const char* label) : Fl_ComboBox(x, y, w, h, label, 1)
{
}

Fl_ListBox::~Fl_ListBox()
{
}
