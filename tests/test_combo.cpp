// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Combo box, list box and pop-up list, driven in a real window with toolkit events.
#include <gtest/gtest.h>

#include "tests/support/gui_env.h"
#include "widgets/combo.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Select_Browser.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using testsupport::reset_events;

namespace {

using Lines = std::vector<std::string>;

// Reads the item store, which has no public accessors.
struct Peek : Fl_ComboBox {
    // Peek is never instantiated: it derives from the combo box just to gain access to the store.
    // The texts are copied into strings, so a result stays valid after the combo box is cleared or
    // destroyed.
    static Lines texts(Fl_ComboBox* c)
    {
        Lines out;
        // A member pointer named through Peek passes the access check for a derived class, yet its
        // type belongs to Fl_ComboBox, so it can be applied to a combo box that is not a Peek.
        // Plain c->items would not compile here.
        ComboItem** items = c->*(&Peek::items);
        for (int i = 0; i < c->lsize(); ++i)
            out.push_back(items[i]->text);
        return out;
    }
};

// What the callback saw at its last run. The index starts at -1, which no item has, so a callback
// that reported item 0 can be told from one that did not run.
struct Seen {
    int calls = 0;
    std::string value;
    int index = -1;
};

// Reads value and index while the callback is running, so the tests prove that the new choice is
// already in place when an application is told of it. The cast holds because build() registers
// this on combo boxes alone.
void record(Fl_Widget* w, void* data)
{
    auto* combo = static_cast<Fl_ComboBox*>(w);
    auto* seen = static_cast<Seen*>(data);
    seen->calls += 1;
    seen->value = combo->value();
    seen->index = combo->index();
}


// A list box (or combo box) alone in a shown window, configured as an
// application would configure it.
class ComboTest : public ::testing::Test {
protected:
    // Owns the whole widget tree. The combo box is created while this window is the current group
    // and dies with it, so the combo pointer dangles after win.reset() until the next build().
    std::unique_ptr<Fl_Double_Window> win;
    Fl_ComboBox* combo = nullptr;
    Seen seen;

    // Makes a fresh window, with kind 1 giving a list box whose field is a plain box and kind 0 a
    // combo box whose field is an input. Calling it again replaces the window, but the record in
    // seen carries on, so counts add up across builds within one test.
    void build(int win_w, int win_h, int x, int y, int w, int h, int kind = 1)
    {
        win.reset(new Fl_Double_Window(win_w, win_h, "combo test"));
        if (kind == 1)
            combo = new Fl_ListBox(x, y, w, h, "Serial Port");
        else
            combo = new Fl_ComboBox(x, y, w, h, "Entry", kind);
        combo->box(FL_DOWN_BOX);
        combo->color(FL_BACKGROUND2_COLOR);
        combo->align(FL_ALIGN_LEFT);
        combo->when(FL_WHEN_ENTER_KEY);
        combo->callback(record, &seen);
        win->end();
        win->show();
        // Waits for the first drawing to finish, since later steps depend on laid-out, drawn
        // widgets. A failed ASSERT in a helper leaves just the helper, and the test body goes on.
        ASSERT_TRUE(testsupport::run_until([&] { return win->shown() && win->visible() && !win->damage(); }, 5));
    }

    // The window goes first, so that the check covers what destruction leaves behind. A grab that
    // outlived its list would point at a dead window and take the events of the next test.
    void TearDown() override
    {
        win.reset();
        ASSERT_EQ(Fl::grab(), nullptr);
    }

    // The helpers rely on the order of the children: 0 is the field, 1 the arrow button, 2 the
    // pop-up. The casts are unchecked, so a change of that order must be made here too.
    Fl_PopBrowser* popup() { return static_cast<Fl_PopBrowser*>(combo->child(2)); }
    Fl_Select_Browser* list() { return static_cast<Fl_Select_Browser*>(popup()->child(0)); }
    Fl_Widget* button() { return combo->child(1); }
    bool is_open() { return popup()->shown() && popup()->visible(); }

    // Lets the list draw once, so that it knows which lines it shows.
    void settle()
    {
        ASSERT_TRUE(testsupport::run_until([&] { return !win->damage() && !popup()->damage(); }, 5));
    }

    // Fakes a left click by filling in the toolkit's event fields, in window coordinates, and
    // sending a push and a release. While a list is open it holds the grab, so the push reaches
    // the pop-up whatever lies under the point. The result is the answer to the push; the
    // release's answer is dropped.
    int click(int x, int y)
    {
        reset_events();
        Fl::e_x = x;
        Fl::e_y = y;
        Fl::e_x_root = win->x() + x;
        Fl::e_y_root = win->y() + y;
        Fl::e_keysym = FL_Button + 1;
        Fl::e_state = FL_BUTTON1;
        Fl::e_is_click = 1;
        int r = Fl::handle(FL_PUSH, win.get());
        // By the time of a release the button is no longer held, so the state is cleared between
        // the two events.
        Fl::e_state = 0;
        Fl::handle(FL_RELEASE, win.get());
        return r;
    }

    void click_arrow()
    {
        click(button()->x() + button()->w() / 2, button()->y() + button()->h() / 2);
        settle();
    }

    // Measures with the list's own font, and as a side effect leaves that font selected for
    // drawing.
    int row_height()
    {
        fl_font(list()->textfont(), list()->textsize());
        return fl_height();
    }

    // Clicks the middle of a visible line of the open list.
    void click_line(int line)
    {
        int y = popup()->y() + Fl::box_dy(FL_DOWN_BOX) + (line - list()->topline()) * row_height() + row_height() / 2;
        click(popup()->x() + 20, y);
    }

    // A key sent straight to the open list; returns what it answered.
    int popup_key(int keysym, const char* text = "")
    {
        reset_events(text);
        Fl::e_keysym = keysym;
        // Calling the handler directly goes round focus and grab, so the result is the pop-up's
        // own answer: 1 for a key it used, 0 for one it did not claim. Escape gives 0 although it
        // closes the list.
        return popup()->handle(FL_KEYDOWN);
    }

    // Sends one key per character and returns the answer to the last one, so type("COM5") tells
    // whether the list still matched once the 5 was added. An empty string gives 0.
    int type(const char* chars)
    {
        int r = 0;
        for (const char* c = chars; *c; ++c) {
            char one[2] = {*c, '\0'};
            // The cast keeps a character above 127 from becoming a negative key number where char
            // is signed.
            r = popup_key(static_cast<unsigned char>(*c), one);
        }
        return r;
    }

    // A key as the toolkit delivers it: to the focused widget and up its parents.
    int window_key(int keysym, const char* text = "")
    {
        reset_events(text);
        Fl::e_keysym = keysym;
        return Fl::handle(FL_KEYBOARD, win.get());
    }

    // The browser numbers its lines from 1 and the item store from 0, so line n shows item n - 1.
    // Comparing this with Peek::texts() checks that the two copies stay in step.
    Lines list_lines()
    {
        Lines out;
        for (int i = 1; i <= list()->size(); ++i)
            out.push_back(list()->text(i));
        return out;
    }
};

TEST_F(ComboTest, NewListBoxIsEmptyAndLaidOutBesideItsArrow)
{
    build(355, 125, 90, 6, 251, 24);
    EXPECT_STREQ(combo->value(), "");
    EXPECT_EQ(combo->index(), 0);
    EXPECT_EQ(combo->lsize(), 0);
    EXPECT_EQ(combo->numrows(), 8);
    ASSERT_EQ(combo->children(), 3);

    Fl_Box* field = dynamic_cast<Fl_Box*>(combo->child(0));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->box(), FL_DOWN_BOX);
    EXPECT_EQ(field->color(), FL_BACKGROUND2_COLOR);
    EXPECT_EQ(field->align(), FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    // The field gets the width less the height, 251 - 24 = 227. At construction the arrow starts
    // one pixel past the field's end, at 90 + 227 + 1 = 318, and is 23 wide.
    EXPECT_EQ(std::vector<int>({field->x(), field->y(), field->w(), field->h()}), std::vector<int>({90, 6, 227, 24}));
    // The toolkit draws this label as a symbol: an arrow turned to point down.
    EXPECT_STREQ(button()->label(), "@2>");
    EXPECT_EQ(std::vector<int>({button()->x(), button()->y(), button()->w(), button()->h()}),
              std::vector<int>({318, 6, 23, 24}));

    // The list stays closed when its window appears.
    EXPECT_FALSE(popup()->shown());

    // Opening an empty list shows nothing and grabs nothing.
    click_arrow();
    EXPECT_FALSE(is_open());
    EXPECT_EQ(Fl::grab(), nullptr);
    Fl::focus(button());
    // The key counts as used even though there is nothing to open, so it does not travel on to
    // other widgets.
    EXPECT_EQ(window_key(FL_Down), 1);
    EXPECT_FALSE(is_open());
    EXPECT_EQ(Fl::grab(), nullptr);

    // Even a resize to the same size lays the children out again, and without the one-pixel gap:
    // the arrow moves from 318 to 317 and becomes 24 wide, so that 227 + 24 fills the 251.
    combo->resize(90, 6, 251, 24);
    EXPECT_EQ(std::vector<int>({field->x(), field->y(), field->w(), field->h()}), std::vector<int>({90, 6, 227, 24}));
    EXPECT_EQ(std::vector<int>({button()->x(), button()->y(), button()->w(), button()->h()}),
              std::vector<int>({317, 6, 24, 24}));
}

TEST_F(ComboTest, AddSplitsOnBarsAndSkipsDuplicatesOnlyWhenAsked)
{
    struct Case {
        int flags;
        Lines before;
        const char* text;
        Lines after;
    };
    // A bar ends a piece, so "a|" gives one item while "|a" starts with an empty one. With flag 2
    // a piece that ends in a bar is skipped if the same text, case included, is already there. The
    // text after the last bar is added unchecked: "x|y|z" onto x, z drops x but adds a second z.
    const Case cases[] = {
        {0, {}, "one|two|three", {"one", "two", "three"}},
        {0, {}, "a|", {"a"}},
        {0, {}, "|a", {"", "a"}},
        {0, {}, "a||b", {"a", "", "b"}},
        {0, {"x"}, "x|y", {"x", "x", "y"}},
        {2, {"x", "z"}, "x|y|z", {"x", "z", "y", "z"}},
        {2, {"x", "z"}, "x", {"x", "z", "x"}},
        {2, {"X"}, "x|X|", {"X", "x"}},
        {2, {}, "a|a|", {"a"}},
    };
    build(355, 125, 90, 6, 251, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("adding '") + c.text + "' with flags " + std::to_string(c.flags));
        combo->clear();
        // The starting items go in with the flags off, so that duplicates among them would not be
        // dropped; the flags under test are set just before the add that is checked.
        combo->type(0);
        for (const std::string& s : c.before)
            combo->add(s.c_str());
        combo->type(c.flags);
        combo->add(c.text);
        EXPECT_EQ(Peek::texts(combo), c.after);
        EXPECT_EQ(list_lines(), c.after);
        EXPECT_EQ(combo->lsize(), static_cast<int>(c.after.size()));
    }

    // The caller's pointer goes with a single text only.
    int tag = 0;
    // insert() does not split: "r|s" stays one item and keeps its pointer. add() with bars makes
    // several items, and none of them gets the pointer.
    combo->clear();
    combo->add("solo", &tag);
    combo->add("p|q", &tag);
    combo->insert("r|s", &tag);
    EXPECT_EQ(list_lines(), Lines({"solo", "p", "q", "r|s"}));
    EXPECT_EQ(list()->data(1), &tag);
    EXPECT_EQ(list()->data(2), nullptr);
    EXPECT_EQ(list()->data(3), nullptr);
    EXPECT_EQ(list()->data(4), &tag);

    // A null text adds neither an item nor a line, even when it comes with a data pointer.
    combo->add(nullptr);
    combo->insert(nullptr, &tag);
    EXPECT_EQ(combo->lsize(), 4);
    EXPECT_EQ(list()->size(), 4);
    EXPECT_EQ(seen.calls, 0);
}

// Flag 2 also makes the search for a text ignore case, unlike the duplicate check in add(). Of two
// equal items the first is chosen, index 4 and not 5. Null, or a text that matches nothing, leaves
// the shown text and index as they were.
TEST_F(ComboTest, SelectingByTextOrIndexChangesOnlyOnAMatch)
{
    struct Case {
        int flags;
        const char* text;
        const char* shown;
        int index;
    };
    // Starts from item 1 ("two") shown.
    const Case cases[] = {
        {0, "COM3", "COM3", 3},
        {2, "com3", "COM3", 3},
        {0, "com3", "two", 1},
        {0, "nothing", "two", 1},
        {2, "", "two", 1},
        {0, "dup", "dup", 4},
        {2, "DUP", "dup", 4},
        {0, nullptr, "two", 1},
    };
    build(355, 125, 90, 6, 251, 24);
    combo->add("one|two|three|COM3|dup|dup|");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value '") + (c.text ? c.text : "(null)") + "' flags " + std::to_string(c.flags));
        combo->type(c.flags);
        combo->index(1);
        ASSERT_STREQ(combo->value(), "two");
        combo->value(c.text);
        EXPECT_STREQ(combo->value(), c.shown);
        EXPECT_EQ(combo->index(), c.index);
        // Going back to item 1 gives put_value() the same start as value() had; otherwise its
        // result could be left over from the call before.
        combo->index(1);
        combo->put_value(c.text);
        EXPECT_STREQ(combo->value(), c.shown);
        EXPECT_EQ(combo->index(), c.index);
    }

    // The six items have indexes 0 to 5, so lsize() is the first index past the end. An index out
    // of range is ignored rather than clamped.
    for (int bad : {-1, combo->lsize(), 1000}) {
        combo->index(2);
        combo->index(bad);
        EXPECT_STREQ(combo->value(), "three") << bad;
        EXPECT_EQ(combo->index(), 2) << bad;
    }
    // Choosing from code does not run the callback; it is for choices the user makes.
    EXPECT_EQ(seen.calls, 0);
}

// The store grows as items come, across every point where it must grow, and keeps each
// item; a cleared list fills again.
TEST_F(ComboTest, HoldsAsManyItemsAsAreAddedAndFillsAgainAfterClear)
{
    build(355, 125, 90, 6, 251, 24);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Lines expected;
        for (int i = 0; i < 1001; ++i) {
            expected.push_back("item" + std::to_string(i));
            combo->add(expected.back().c_str());
            ASSERT_EQ(combo->lsize(), i + 1);
        }
        EXPECT_EQ(Peek::texts(combo), expected);
        EXPECT_EQ(list()->size(), 1001);
        // Items count from 0, so this is the last of the 1001.
        combo->index(1000);
        EXPECT_STREQ(combo->value(), "item1000");
        combo->clear();
        EXPECT_EQ(combo->lsize(), 0);
        EXPECT_EQ(list()->size(), 0);
    }
}

// Texts compare character by character, not as numbers, so COM10 comes before com2. Each item's
// data pointer moves with it. The index stays a bare number: 2 named COM10 before the sort and
// names COM3 after it, while the field still shows COM10. Code that sorts must choose again by
// text if the index matters.
TEST_F(ComboTest, SortIsCaseInsensitiveByCharactersAndKeepsTheIndex)
{
    build(355, 125, 90, 6, 251, 24);
    int tag = 0;
    combo->add("NONE");
    combo->add("COM3", &tag);
    combo->add("COM10|com2|");
    combo->index(2);
    combo->sort();
    EXPECT_EQ(Peek::texts(combo), Lines({"COM10", "com2", "COM3", "NONE"}));
    EXPECT_EQ(list_lines(), Peek::texts(combo));
    EXPECT_EQ(list()->data(3), &tag);
    EXPECT_EQ(combo->index(), 2);
    EXPECT_STREQ(combo->value(), "COM10");

    // Letters fold to lower case, so '_' sorts before every letter.
    combo->clear();
    // '_' is 95, below 'b' at 98 but above 'B' at 66. Folding to upper case would put "A_" last
    // instead of second.
    combo->add("Ab|A_|aC|A0|");
    combo->sort();
    EXPECT_EQ(Peek::texts(combo), Lines({"A0", "A_", "Ab", "aC"}));
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(ComboTest, ClearKeepsIndexAndTheShownText)
{
    for (int kind : {1, 0}) {
        SCOPED_TRACE(kind == 1 ? "box kind" : "input kind");
        build(355, 125, 90, 6, 251, 24, kind);
        combo->clear();
        EXPECT_EQ(combo->lsize(), 0);
        EXPECT_STREQ(combo->value(), "");

        combo->add("alpha|beta|gamma|");
        combo->index(2);
        combo->clear();
        EXPECT_EQ(combo->lsize(), 0);
        EXPECT_EQ(list()->size(), 0);
        // The index now points past the end of an empty list, so code that uses it after a clear
        // must check it against lsize() first.
        EXPECT_EQ(combo->index(), 2);
        // The item texts are gone; what is shown is the field's own copy.
        EXPECT_STREQ(combo->value(), "gamma");
        settle();

        // The stale index names no item: opening starts from the item that shows the same text.
        for (int i = 0; i < 20; ++i)
            combo->add(i == 4 ? "gamma" : ("x" + std::to_string(i)).c_str());
        combo->index(15);
        combo->clear();
        for (int i = 0; i < 12; ++i)
            combo->add(i == 3 ? "x15" : ("y" + std::to_string(i)).c_str());
        combo->fl_popbrwsr(combo);
        settle();
        EXPECT_TRUE(is_open());
        EXPECT_EQ(list()->topline(), 3);
        popup_key(FL_Escape, "\x1b");
        EXPECT_EQ(seen.calls, 0);
        win.reset();
    }
}

TEST_F(ComboTest, FieldSettingsReachTheFieldOfEachKind)
{
    for (int kind : {1, 0}) {
        SCOPED_TRACE(kind == 1 ? "box kind" : "input kind");
        build(355, 125, 90, 6, 251, 24, kind);
        Fl_Widget* field = combo->child(0);
        // The combo box has its own color(), which hides the widget's. The qualified call reads
        // the group's colour, which must stay unchanged when the field and the pop-up are
        // recoloured.
        Fl_Color group_colour = combo->Fl_Widget::color();
        combo->color(FL_YELLOW);
        EXPECT_EQ(field->color(), FL_YELLOW);
        EXPECT_EQ(popup()->color(), FL_YELLOW);
        EXPECT_EQ(combo->color(), FL_YELLOW);
        EXPECT_EQ(combo->Fl_Widget::color(), group_colour);

        combo->labelfont(FL_HELVETICA_BOLD);
        combo->labelsize(18);
        EXPECT_EQ(combo->Fl_Widget::labelfont(), FL_HELVETICA_BOLD);
        EXPECT_EQ(combo->Fl_Widget::labelsize(), 18);
        // The label settings are for the caption beside the combo box. In the box kind the field's
        // shown text is itself a label, so passing them on would change the wrong text.
        EXPECT_NE(field->labelfont(), FL_HELVETICA_BOLD);

        combo->textfont(FL_COURIER);
        combo->textsize(static_cast<unsigned char>(12));
        combo->textcolor(FL_RED);
        if (kind == 1) {
            EXPECT_EQ(field->labelfont(), FL_COURIER);
            EXPECT_EQ(field->labelsize(), 12);
            EXPECT_EQ(field->labelcolor(), FL_RED);
            EXPECT_EQ(dynamic_cast<Fl_Input*>(field), nullptr);
            // A plain box cannot be edited, so this has no visible effect on the box kind; the
            // input kind below does change.
            combo->readonly(false);
            EXPECT_EQ(field->align(), FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
        } else {
            Fl_Input* input = dynamic_cast<Fl_Input*>(field);
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->textfont(), FL_COURIER);
            EXPECT_EQ(input->textsize(), 12);
            EXPECT_EQ(input->textcolor(), FL_RED);
            // The input kind starts read-only. Each switch changes the selection colour too: the
            // toolkit's usual one when editable, a light blue when not.
            EXPECT_TRUE(input->readonly());
            combo->readonly(false);
            EXPECT_FALSE(input->readonly());
            EXPECT_EQ(input->selection_color(), FL_SELECTION_COLOR);
            combo->readonly(true);
            EXPECT_TRUE(input->readonly());
            EXPECT_EQ(input->selection_color(), fl_rgb_color(173, 216, 230));
        }
        win.reset();
    }
}

// The list in FL_COURIER. Cases are written in rows and turned into pixels with the
// row height this machine's fonts give, so they hold at any font size.
class PlacementTest : public ComboTest {
protected:
    static constexpr int FRAME = 4; // the list's border, top and bottom together
    static constexpr int COMBO_H = 24;
    int size = 11;
    int fh = 0;

    // Must run before combo_y() and window_h(), as fh is 0 until then. The window does not exist
    // yet, so the font is measured directly, and use_courier_rows() later checks that the built
    // list agrees.
    void measure(int font_size)
    {
        size = font_size;
        fl_font(FL_COURIER, size);
        fh = fl_height();
        ASSERT_GT(fh, 0);
    }

    // Call this after build() and before opening, since the pop-up's height is worked out from the
    // list's font when it opens.
    void use_courier_rows()
    {
        list()->textfont(FL_COURIER);
        list()->textsize(size);
        ASSERT_EQ(row_height(), fh);
    }

    // A combo top with room for exactly `rows` rows of list above it, to the pixel, and a
    // window height with room for exactly `rows_below` rows below it.
    int combo_y(int rows) const { return FRAME + rows * fh; }
    // With rows of 14 pixels, 5 rows above put the combo box at 4 + 70 = 74, and 5 rows below make
    // the window 74 + 24 + 70 + 4 = 172 high. One pixel less would lose a row.
    int window_h(int y, int rows_below) const { return y + COMBO_H + rows_below * fh + FRAME; }
};

TEST_F(PlacementTest, OpensBelowUnlessMoreRowsFitAbove)
{
    struct Case {
        int room_above, room_below, items; // room in whole rows
        bool below;
        int rows;
        const char* what;
    };
    // Each side can show as many rows as fit, up to 8 and up to the number of items, but counts as
    // at least 1. The side with more rows wins, and below wins a tie.
    const Case cases[] = {
        {0, 5, 10, true, 5, "below keeps 5 rows, above only 1"},
        {10, 0, 10, false, 8, "below shrinks to 1 row, above keeps 8"},
        {5, 5, 10, true, 5, "5 rows either way: below wins the tie"},
        {6, 5, 10, false, 6, "one row more above: above wins"},
        {0, 0, 10, true, 1, "1 row either way, past the bottom edge"},
        {0, 15, 3, true, 3, "3 items, 3 rows"},
        {0, 15, 20, true, 8, "never more than 8 rows"},
    };
    for (int font_size : {11, 18}) {
        measure(font_size);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", rows of " + std::to_string(fh) + " px");
            int y = combo_y(c.room_above);
            build(400, window_h(y, c.room_below), 10, y, 200, COMBO_H);
            use_courier_rows();
            for (int i = 0; i < c.items; ++i)
                combo->add(("line " + std::to_string(i)).c_str());
            click_arrow();
            ASSERT_TRUE(is_open());
            EXPECT_EQ(Fl::grab(), popup());
            int h = c.rows * fh + FRAME;
            // A list above ends exactly at the top of the combo box. For 6 rows above, y is 4 + 6
            // * fh and h is the same, so the list starts at 0, the window's edge.
            int top = c.below ? y + COMBO_H : y - h;
            EXPECT_EQ(std::vector<int>({popup()->x(), popup()->y(), popup()->w(), popup()->h()}),
                      std::vector<int>({10, top, 200, h}));
            EXPECT_EQ(list()->w(), 200);
            EXPECT_EQ(list()->h(), h);
            EXPECT_EQ(popup_key(FL_Escape, "\x1b"), 0);
            EXPECT_FALSE(is_open());
            win.reset();
        }
    }
}

TEST_F(PlacementTest, RowHeightComesFromTheListFontAndWidthFromConstruction)
{
    measure(11);
    build(400, 300, 10, 6, 200, COMBO_H);
    use_courier_rows();
    combo->add("a|b|c|");
    // The pop-up keeps the width it was built with, so it is still 200 wide under a combo box
    // widened to 300.
    combo->resize(10, 6, 300, COMBO_H);
    // Whatever font was selected last for drawing, the rows are the list's.
    fl_font(FL_HELVETICA, 40);
    // Makes sure the decoy font really has another height; if both were equal, the check on the
    // pop-up's height would prove nothing.
    ASSERT_NE(fl_height(), fh);
    combo->fl_popbrwsr(combo);
    settle();
    ASSERT_TRUE(is_open());
    EXPECT_EQ(popup()->h(), 3 * fh + FRAME);
    EXPECT_EQ(popup()->w(), 200);
    popup_key(FL_Escape, "\x1b");
}

TEST_F(ComboTest, OpeningScrollsToTheCurrentItem)
{
    build(355, 300, 90, 6, 251, 24);
    for (int i = 0; i < 30; ++i)
        combo->add(("i" + std::to_string(i)).c_str());
    for (auto [index, top] : std::vector<std::pair<int, int>>{{0, 1}, {12, 12}, {20, 20}}) {
        combo->index(index);
        click_arrow();
        ASSERT_TRUE(is_open());
        EXPECT_EQ(list()->topline(), top) << "current item " << index;
        EXPECT_EQ(list()->value(), 0);
        popup_key(FL_Escape, "\x1b");
    }
}

TEST_F(ComboTest, MousePickShowsTheLineAndCallsBackEvenForTheCurrentItem)
{
    build(355, 200, 90, 6, 251, 24);
    combo->add("NONE|COM3|COM10|com2|");
    combo->sort();

    click_arrow();
    ASSERT_TRUE(is_open());
    EXPECT_EQ(Fl::grab(), popup());
    click_line(3);
    EXPECT_FALSE(is_open());
    EXPECT_EQ(Fl::grab(), nullptr);
    // Focus goes back to the arrow, from where the Down key can open the list again.
    EXPECT_EQ(Fl::focus(), button());
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.value, "COM3");
    EXPECT_EQ(seen.index, 2);
    EXPECT_STREQ(combo->value(), "COM3");

    // The next opening shows no selected line; picking the same line calls back again.
    click_arrow();
    EXPECT_EQ(list()->value(), 0);
    click_line(3);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.index, 2);
    EXPECT_FALSE(is_open());
}

TEST_F(ComboTest, PushOutsideTheListClosesItAndChangesNothing)
{
    build(355, 200, 90, 6, 251, 24);
    combo->add("NONE|COM3|COM10|");
    combo->index(1);
    // One point lies in the empty part of the window, one on the field and one on the arrow. The
    // push on the arrow closes the list and must not open it again at once.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{20, 180}, {100, 15}, {330, 15}}) {
        click_arrow();
        ASSERT_TRUE(is_open());
        // Highlights a line first, so that a close which took the highlighted line as a choice
        // would be noticed.
        popup_key(FL_Down);
        click(x, y);
        EXPECT_FALSE(is_open()) << x << "," << y;
        EXPECT_EQ(Fl::grab(), nullptr);
        EXPECT_EQ(Fl::focus(), button());
        EXPECT_STREQ(combo->value(), "COM3");
        EXPECT_EQ(combo->index(), 1);
        EXPECT_EQ(seen.calls, 0);
    }
    // The pop-up answers the push itself.
    click_arrow();
    reset_events();
    Fl::e_x = -5;
    Fl::e_y = -5;
    // The event position is read relative to the pop-up here, so -5, -5 is just outside its top
    // left corner.
    EXPECT_EQ(popup()->handle(FL_PUSH), 1);
    EXPECT_FALSE(is_open());
}

TEST_F(ComboTest, DownOnTheFocusedComboOpensTheList)
{
    build(355, 200, 90, 6, 251, 24);
    combo->add("a|b|c|");
    Fl::focus(button());
    EXPECT_EQ(window_key(FL_Down), 1);
    EXPECT_TRUE(is_open());
    EXPECT_EQ(Fl::grab(), popup());
    popup_key(FL_Escape, "\x1b");
    // Other keys are not the combo box's to take.
    Fl::focus(button());
    reset_events();
    Fl::e_keysym = FL_Up;
    combo->handle(FL_KEYDOWN);
    EXPECT_FALSE(is_open());
}

TEST_F(ComboTest, ArrowKeysMoveTheSelectionWithinTheList)
{
    build(355, 300, 90, 6, 251, 24);
    for (int i = 0; i < 12; ++i)
        combo->add(("i" + std::to_string(i)).c_str());
    click_arrow();
    ASSERT_EQ(list()->value(), 0);

    EXPECT_EQ(popup_key(FL_Up), 0); // nothing selected
    EXPECT_EQ(list()->value(), 0);
    EXPECT_EQ(popup_key(FL_Down), 1);
    EXPECT_EQ(list()->value(), 1);
    EXPECT_EQ(popup_key(FL_Up), 0); // already on line 1
    EXPECT_EQ(list()->value(), 1);
    popup_key(FL_Down);
    popup_key(FL_Down);
    EXPECT_EQ(popup_key(FL_Up), 1);
    EXPECT_EQ(list()->value(), 2);

    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(popup_key(FL_Down), 1);
    EXPECT_EQ(list()->value(), 12);
    settle();
    EXPECT_TRUE(list()->displayed(12));
    EXPECT_EQ(list()->topline(), 12 - 8 + 1);
    EXPECT_TRUE(is_open());
    popup_key(FL_Escape, "\x1b");

    // Reopened at the top, Down on the last line brings it into view at the bottom.
    combo->index(0);
    click_arrow();
    ASSERT_EQ(list()->topline(), 1);
    EXPECT_EQ(popup_key(FL_Down), 1);
    EXPECT_EQ(list()->value(), 12);
    settle();
    EXPECT_EQ(list()->topline(), 12 - 8 + 1);
    EXPECT_EQ(seen.calls, 0);
    popup_key(FL_Escape, "\x1b");
}

TEST_F(ComboTest, EnterTakesTheSelectedLineAndAlwaysCallsBack)
{
    build(355, 200, 90, 6, 251, 24);
    combo->add("COM1|COM10|NONE|");
    combo->index(2);

    // Nothing selected: the list closes, nothing changes, the callback still runs.
    click_arrow();
    EXPECT_EQ(popup_key(FL_Enter, "\r"), 1);
    EXPECT_FALSE(is_open());
    EXPECT_EQ(Fl::grab(), nullptr);
    EXPECT_EQ(Fl::focus(), button());
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.index, 2);
    EXPECT_EQ(seen.value, "NONE");

    click_arrow();
    popup_key(FL_Down);
    popup_key(FL_Down);
    EXPECT_EQ(popup_key(FL_KP_Enter, "\r"), 1);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.index, 1);
    EXPECT_EQ(seen.value, "COM10");

    // The line chosen last stays selected, and Down moves on from it.
    click_arrow();
    // Differs from a mouse pick, after which the next opening shows no selected line.
    EXPECT_EQ(list()->value(), 2);
    popup_key(FL_Down);
    EXPECT_EQ(list()->value(), 3);
    popup_key(FL_Enter, "\r");
    EXPECT_EQ(seen.index, 2);
    EXPECT_EQ(seen.value, "NONE");
    EXPECT_EQ(seen.calls, 3);
}

TEST_F(ComboTest, EscapeClosesWithoutCallingBack)
{
    build(355, 200, 90, 6, 251, 24);
    combo->add("COM1|COM10|NONE|");
    combo->index(0);
    click_arrow();
    popup_key(FL_Down);
    popup_key(FL_Down);
    EXPECT_EQ(popup_key(FL_Escape, "\x1b"), 0);
    EXPECT_FALSE(is_open());
    EXPECT_EQ(Fl::grab(), nullptr);
    EXPECT_EQ(Fl::focus(), button());
    EXPECT_EQ(seen.calls, 0);
    EXPECT_STREQ(combo->value(), "COM1");
    EXPECT_EQ(combo->index(), 0);
    // Escape leaves the selection for the next opening.
    click_arrow();
    EXPECT_EQ(list()->value(), 2);
    popup_key(FL_Escape, "\x1b");
}

TEST_F(ComboTest, TypingSelectsTheFirstItemThatBeginsWithTheTypedText)
{
    // The answer is what the pop-up returns for the key, and line is the selected line afterwards,
    // 0 for none.
    struct Step {
        int keysym;
        const char* text;
        int answer;
        int line;
    };
    const int BS = FL_BackSpace;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"n", {{'n', "n", 1, 3}}},
        {"upper case", {{'N', "N", 1, 3}}},
        {"com1 then 0",
         {{'c', "c", 1, 1}, {'o', "o", 1, 1}, {'m', "m", 1, 1}, {'1', "1", 1, 1}, {'0', "0", 1, 2}}},
        {"x blocks until BackSpace",
         {{'x', "x", 0, 0}, {'n', "n", 0, 0}, {BS, "\b", 1, 0}, {BS, "\b", 1, 0}, {'n', "n", 1, 3}}},
        {"BackSpace removes one character",
         {{'c', "c", 1, 1}, {'o', "o", 1, 1}, {'x', "x", 0, 1}, {BS, "\b", 1, 1}, {'m', "m", 1, 1},
          {'1', "1", 1, 1}, {'0', "0", 1, 2}}},
        {"BackSpace on nothing", {{BS, "\b", 1, 0}, {'c', "c", 1, 1}}},
        {"keys without text",
         {{'c', "c", 1, 1}, {FL_Shift_L, "", 0, 1}, {FL_F + 1, "", 0, 1}, {'o', "o", 1, 1}, {'m', "m", 1, 1},
          {'1', "1", 1, 1}, {'0', "0", 1, 2}}},
        {"mismatch keeps the selection", {{'c', "c", 1, 1}, {'q', "q", 0, 1}}},
    };
    build(355, 200, 90, 6, 251, 24);
    combo->add("COM1|COM10|NONE|");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click_arrow();
        list()->deselect();
        for (const Step& s : c.steps) {
            EXPECT_EQ(popup_key(s.keysym, s.text), s.answer) << "key " << s.keysym;
            EXPECT_EQ(list()->value(), s.line) << "key " << s.keysym;
        }
        EXPECT_TRUE(is_open());
        popup_key(FL_Escape, "\x1b");
    }
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(ComboTest, TypedTextLastsUntilTheNextOpeningThroughTheCombo)
{
    build(355, 200, 90, 6, 251, 24);
    combo->add("COM1|COM10|NONE|");
    click_arrow();
    EXPECT_EQ(type("x"), 0);
    popup_key(FL_Escape, "\x1b");
    // Closing keeps the typed text: shown again directly, 'n' still finds nothing.
    popup()->popshow(combo->x(), combo->y() + combo->h());
    settle();
    ASSERT_TRUE(is_open());
    // The text kept from before makes this "xn", which no item begins with.
    EXPECT_EQ(type("n"), 0);
    popup_key(FL_Escape, "\x1b");
    // Opened through the combo box, it starts afresh.
    click_arrow();
    EXPECT_EQ(type("n"), 1);
    EXPECT_EQ(list()->value(), 3);
    popup_key(FL_Enter, "\r");
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.value, "NONE");
}

// Enter after a name typed whole: an entry of that name (in any case) is picked; the start of
// the one highlighted picks it; a name that is no entry is handed over as typed, the choice
// left as it was (a list holding only NONE once took "COM5" and Enter as NONE).
TEST_F(ComboTest, EnterAfterANameThatIsNoEntryHandsOverTheName)
{
    struct Case {
        const char* items;
        const char* typed;
        std::string value; // shown after the callback
        std::string name;  // handed over
    };
    // Typing "COM5" over the longer list highlights COM1 at "com", and the 5 leaves that highlight
    // in place. Enter must still go by the typed text, not the highlight. "co" is the start of the
    // highlighted COM1 and so picks it, with no name handed over.
    const Case cases[] = {
        {"NONE|", "COM5", "NONE", "COM5"},
        {"COM1|COM10|NONE|", "COM5", "NONE", "COM5"},
        {"COM1|COM10|NONE|", "com10", "COM10", ""},
        {"COM1|COM10|NONE|", "co", "COM1", ""},
        {"COM1|COM10|NONE|", "/dev/ttyUSB0", "NONE", "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        build(355, 200, 90, 6, 251, 24);
        combo->add(c.items);
        combo->value("NONE");
        // The record outlives each build(), so the count is compared with its value before this
        // case.
        const int calls = seen.calls;
        click_arrow();
        type(c.typed);
        EXPECT_EQ(popup_key(FL_Enter, "\r"), 1);
        EXPECT_EQ(seen.calls, calls + 1) << "the callback runs";
        EXPECT_EQ(seen.value, c.value);
        EXPECT_EQ(combo->typed(), c.name);
        combo->value("NONE");
        EXPECT_EQ(combo->typed(), "") << "any later choice forgets it";
    }
}

TEST_F(ComboTest, StaysClosedInAHiddenWindow)
{
    build(355, 200, 90, 6, 251, 24);
    combo->add("a|b|");
    win->hide();
    ASSERT_TRUE(testsupport::run_until([&] { return !win->shown(); }, 5));
    // Opening by a direct call must check the window itself, as a hidden list that held the grab
    // would take the user's input with nothing on the screen to close.
    combo->fl_popbrwsr(combo);
    EXPECT_FALSE(popup()->shown());
    EXPECT_EQ(Fl::grab(), nullptr);
}

TEST_F(ComboTest, DestroyingAnOpenListReleasesTheGrab)
{
    build(355, 200, 90, 6, 251, 24);
    combo->add("a|b|");
    click_arrow();
    ASSERT_EQ(Fl::grab(), popup());
    // The list is still open here, so its destruction has to give the grab back, without the usual
    // closing by key or click.
    win.reset();
    EXPECT_EQ(Fl::grab(), nullptr);
}

} // namespace
