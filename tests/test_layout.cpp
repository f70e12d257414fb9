// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Text that fits where it is shown, in every language: lines wrapped by their width in pixels,
// per UTF-8 character, and the port window's fixed box fitting a longer translation.

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "platform/language.h"
#include "tests/support/gui_env.h"
#include "text/catalogue.h"

namespace {

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The text without its line breaks and the spaces a break took: what a reader reads.
std::string unbroken(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\n' && c != ' ')
            out += c;
    return out;
}

struct WrapCase {
    const char* what;
    const char* text;
    double widths; // the line's width, in widths of the text's first character
    size_t min_lines;
};

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, EveryLineFitsAndNothingIsLost)
{
    const WrapCase& c = GetParam();
    fl_font(FL_HELVETICA, 14);
    int len = 1;
    fl_utf8decode(c.text, nullptr, &len);
    const int width = int(fl_width(c.text, len) * c.widths);
    const std::string out = wrapped(c.text, width);
    const auto lines = lines_of(out);
    EXPECT_GE(lines.size(), c.min_lines) << out;
    for (const std::string& line : lines) {
        EXPECT_LE(fl_width(line.c_str(), int(line.size())), width) << c.what << ": " << line;
        EXPECT_EQ(fl_utf8len1(line[0]) > 0 || line.empty(), true) << "a line begins inside a character";
    }
    EXPECT_EQ(unbroken(out), unbroken(c.text)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WrapTest,
    ::testing::Values(
        WrapCase{"English", "The radio did not answer on /dev/ttyUSB0 within 1 second: check the cable.", 20, 3},
        // Umlauts take two bytes each: counted as bytes, these lines broke early.
        WrapCase{"German", "Über Öffnungen äußerst große Übergänge führen", 22, 2},
        // No spaces at all: wrapped between characters.
        WrapCase{"Japanese", "無線機が応答しませんでした。ケーブルを確認してから、もう一度試してください。", 10, 3},
        WrapCase{"a word longer than the line", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", 15, 2},
        WrapCase{"its own line breaks", "ZORV Set Time 0.01.20\nSets a uBITX radio's clock.\n\nLicence: GPL", 60, 4}));

TEST(WrapRules, SpacesBreakFirstAndClosingMarksStayWithTheirText)
{
    fl_font(FL_HELVETICA, 14);
    // Room for "two words" but not "two words more": the break is at the space.
    const int two = int(fl_width("two words")) + 1;
    EXPECT_EQ(wrapped("two words more", two), "two words\nmore");
    // Japanese: a full stop or a closing bracket never begins a line.
    const std::string ja = "時計を合わせました。「完了」";
    for (int chars = 2; chars < 9; ++chars) {
        const std::string out = wrapped(ja, int(fl_width("時", 3 * 1) * chars) + 1);
        for (const std::string& line : lines_of(out)) {
            EXPECT_NE(line.rfind("。", 0), 0u) << out;
            EXPECT_NE(line.rfind("」", 0), 0u) << out;
        }
    }
    EXPECT_EQ(wrapped("", 100), "");
    EXPECT_EQ(wrapped("short", 1000), "short");
}

// The port window's explanation in its fixed box: one line, four lines, a long translation
// shrunk to fit, a Japanese one wrapped between characters.
TEST(PortExplanation, ALongTranslationFitsTheFixedBox)
{
    std::unique_ptr<Fl_Double_Window> win(make_comms_dialog());
    const int size = port_explanation->labelsize();
    const std::string sentence = "Für /dev/ttyUSB0 fehlt die Berechtigung: Fügen Sie Ihren Benutzer der Gruppe "
                                 "dialout hinzu (sudo usermod -a -G dialout BENUTZER), melden Sie sich ab und wieder "
                                 "an und versuchen Sie es dann erneut. ";
    const std::string texts[] = {"Pick the radio's port from the list.", sentence, sentence + sentence.substr(0, 120),
                                 "シリアルポートが見つかりません。無線機は接続され、電源が入っていますか？"
                                 "無線機の USB ケーブルを確認してから、もう一度試してください。"};
    for (const std::string& text : texts) {
        port_explanation->copy_label(text.c_str());
        const Label_Fit fit = fit_label(*port_explanation);
        fl_font(port_explanation->labelfont(), fit.size);
        const auto lines = lines_of(fit.lines);
        EXPECT_LE(int(lines.size()) * fl_height(), fit.height) << text;
        for (const std::string& line : lines)
            EXPECT_LE(fl_width(line.c_str(), int(line.size())), fit.width) << line;
        EXPECT_GE(fit.size, LABEL_FIT_MIN_SIZE);
        EXPECT_LE(fit.size, size);
    }
    // The short English line keeps the window's own size.
    port_explanation->copy_label(texts[0].c_str());
    EXPECT_EQ(fit_label(*port_explanation).size, size);
}

} // namespace

namespace {

// Every sentence of the catalogue, in every shipped language and the pseudo-language (each
// letter accented, each text 40% longer), where the window shows sentences: the port window's
// line, in its fixed box, and the information window's text.
class EveryLanguage : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // A locale of a real language: glibc 2.41 (Debian 13) ignores LANGUAGE under C.UTF-8,
        // as under C. .ci/install-deps makes this one.
        if (!setlocale(LC_MESSAGES, "de_DE.UTF-8"))
            GTEST_SKIP() << "no de_DE.UTF-8 locale";
        setenv("LANG", "de_DE.UTF-8", 1);
        setenv("LANGUAGE", GetParam(), 1);
        platform::use_users_language();
    }
    void TearDown() override
    {
        unsetenv("LANGUAGE");
        unsetenv("LANG");
        setlocale(LC_ALL, "C");
        platform::use_users_language();
    }
};

std::string sample(Text id)
{
    return say(id, {{"port", "/dev/ttyUSB0"}, {"holders", "minicom (process 4242) and zorvsetime (process 17)"},
                    {"advice", "add yourself to the group dialout"}, {"reason", "Input/output error"},
                    {"name", "minicom"}, {"pid", "4242"}, {"list", "minicom (process 1)"}, {"item", "cu (process 2)"},
                    {"answer_time", "2 seconds"}, {"late_ms", "50"}, {"tries", "3"}, {"n", "12"}, {"error_ms", "2"},
                    {"source", "ntp.example.org"}, {"ago", "12 minutes"}, {"adapter", "QinHeng CH340 serial adapter"},
                    {"module", "ch341"}, {"description", "FTDI FT232R USB UART"}, {"folder", "/home/operator/ubitx.files"},
                    {"kept_as", "/home/operator/ubitx.files/ZORVSETIME.prefs.bad"},
                    {"path", "/home/operator/ubitx.files"}, {"time", "2026-12-18 21:04:07"}, {"ms", "0.12"},
                    {"connection", "Port /dev/ttyUSB0: the radio answered"}, {"clock", "System clock synchronised"}});
}

TEST_P(EveryLanguage, EverySentenceFitsThePortWindowAndTheInformationWindow)
{
    ASSERT_STRNE(platform::translated("dialog button", "Close"), "Close") << GetParam() << ": no catalogue";
    std::unique_ptr<Fl_Double_Window> info(make_info_dialog());
    std::unique_ptr<Fl_Double_Window> ports(make_comms_dialog());
    // Measured as the port window draws, at the screen's scale (FLTK 1.4 scales fonts).
    ports->show();
    testsupport::run_for(0.2);
    ports->make_current();
    const Fl_Text_Display& area = *Information_Display_Area;
    // The text area's inside, less its scroll bar's room, as it wraps there.
    const int area_width = area.w() - Fl::box_dw(area.box()) - area.scrollbar_width() - 8;
    const int area_height = area.h() - Fl::box_dh(area.box());
    for (int i = 0; i < int(Text::Count); ++i) {
        const Text id = Text(i);
        if (catalogue_entry(id).fixed)
            continue;
        const std::string text = sample(id);
        port_explanation->copy_label(text.c_str());
        const Label_Fit fit = fit_label(*port_explanation);
        fl_font(port_explanation->labelfont(), fit.size);
        const auto lines = lines_of(fit.lines);
        EXPECT_LE(int(lines.size()) * fl_height(), fit.height) << GetParam() << ": " << text;
        for (const std::string& line : lines)
            EXPECT_LE(fl_width(line.c_str(), int(line.size())), fit.width) << GetParam() << ": " << line;

        fl_font(area.textfont(), area.textsize());
        EXPECT_LE(int(lines_of(wrapped(text, area_width)).size()) * fl_height(), area_height)
            << GetParam() << ": " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, EveryLanguage, ::testing::Values("de", "es", "fr", "ja", "en@pseudo"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "en@pseudo" ? std::string("pseudo")
                                                                             : std::string(info.param);
                         });

} // namespace
