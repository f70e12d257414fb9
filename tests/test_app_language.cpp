// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window in the user's language, read back from its own widgets: a notice, the port
// window's line and the dialogs' button translated; the clock's month, the fixed labels and
// the frequency's decimal point as they are.

#include <gtest/gtest.h>

#include <FL/fl_ask.H>

#include <clocale>
#include <regex>

#include "platform/language.h"
#include "tests/support/app_fixture.h"

namespace {

struct LanguageCase {
    const char* language;
    // How each begins: a press's notice on an answering radio, the port window's line with no
    // port listed, and FLTK's dialogs' button.
    const char* notice;
    const char* no_port_line;
    const char* close_button;
};

class WindowLanguage : public testsupport::AppFixture, public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // A locale of a real language: glibc 2.41 (Debian 13) ignores LANGUAGE under C.UTF-8,
        // as under C. .ci/install-deps makes this one.
        if (!setlocale(LC_MESSAGES, "de_DE.UTF-8"))
            GTEST_SKIP() << "no de_DE.UTF-8 locale";
        setenv("LANG", "de_DE.UTF-8", 1);
        setenv("LANGUAGE", GetParam().language, 1);
        platform::use_users_language();
        translate_dialog_buttons();
    }
    void TearDown() override
    {
        unsetenv("LANGUAGE");
        unsetenv("LANG");
        setlocale(LC_ALL, "C");
        platform::use_users_language();
        translate_dialog_buttons();
        AppFixture::TearDown();
    }
};

TEST_P(WindowLanguage, NoticesPortLineAndButtonsAreTranslatedFixedTextsStay)
{
    const LanguageCase& c = GetParam();
    testsupport::Pty radio;
    answered_on(radio);
    mainwin->show();
    testsupport::run_for(0.2);
    Set_Time_Button_CB();
    ASSERT_TRUE(std::regex_match(radio.read_quiet(), std::regex(R"(T\d{10})")));
    EXPECT_EQ(notice_text().rfind(c.notice, 0), 0u) << notice_text();
    Information_Dismiss_Button_CB();

    // No port chosen, and none there: the port window says so.
    radio_session().close();
    progstatus.serial_port = "NONE";
    explain_ports();
    EXPECT_EQ(std::string(port_explanation->label()).rfind(c.no_port_line, 0), 0u) << port_explanation->label();
    EXPECT_EQ(std::string(fl_close).rfind(c.close_button, 0), 0u) << fl_close;

    // What stays as it is: the windows' own labels, and the clock's English month.
    EXPECT_STREQ(Set_Time_Button->label(), "Set Time");
    EXPECT_STREQ(Information_Dismiss_Button->label(), "Dismiss");
    EXPECT_STREQ(btn_close_comms_dialog->label(), "Close");
    Process_One_Second_Freq_Update(nullptr);
    EXPECT_TRUE(std::regex_match(Time_Display->value(),
                                 std::regex(R"(   \d{4} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d\d [0-9:]{8})")))
        << Time_Display->value();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, WindowLanguage,
    ::testing::Values(LanguageCase{"de", "Uhr des Funkgeräts auf ", "Keine seriellen Ports gefunden.", "Schließen"},
                      LanguageCase{"ja", "無線機の時計を ", "シリアルポートが見つかりません。", "閉じる"},
                      LanguageCase{"en@pseudo", "Ŕáđíó çĺóçķ šéţ ţó ", "Ñó šéŕíáĺ þóŕţš ƒóúñđ.", "Çĺóšé"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) {
        return std::string(info.param.language) == "en@pseudo" ? std::string("pseudo") : std::string(info.param.language);
    });

} // namespace
