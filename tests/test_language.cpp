// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The user's language: which catalogue the environment picks, English wherever a catalogue,
// a folder or a locale is missing or damaged, and the clock and numbers left in their C form.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/language.h"
#include "support/temp_dir.h"

namespace {

// A text of the build's catalogues, and its translations there.
const char* const CONTEXT = "dialog button";
const char* const CLOSE = "Close";

bool have_locale(const char* name)
{
    const char* was = setlocale(LC_MESSAGES, nullptr);
    const std::string keep = was ? was : "C";
    const bool ok = setlocale(LC_MESSAGES, name) != nullptr;
    setlocale(LC_MESSAGES, keep.c_str());
    return ok;
}

// The test's own environment for the language, the rest of it cleared, and the process
// back in the C locale after.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"de_DE.UTF-8", "ja_JP.UTF-8"})
            if (!have_locale(name)) {
                if (getenv("CI"))
                    FAIL() << name << " is not generated here: .ci/install-deps adds it";
                GTEST_SKIP() << name << " is not generated here: .ci/install-deps adds it";
            }
    }
    void TearDown() override
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(name);
        setlocale(LC_ALL, "C");
        platform::use_users_language();
    }
    static void environment(const std::vector<std::pair<const char*, const char*>>& set)
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(name);
        for (const auto& [name, value] : set)
            setenv(name, value, 1);
    }
};

struct PickCase {
    const char* what;
    std::vector<std::pair<const char*, const char*>> env;
    const char* close; // what the dialogs' "Close" reads
};

class LanguagePickTest : public LanguageTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(LanguagePickTest, TheEnvironmentChoosesTheCatalogue)
{
    const PickCase& c = GetParam();
    environment(c.env);
    platform::use_users_language();
    EXPECT_STREQ(platform::translated(CONTEXT, CLOSE), c.close) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Environments, LanguagePickTest,
    ::testing::Values(
        PickCase{"LANG alone", {{"LANG", "de_DE.UTF-8"}}, "Schließen"},
        PickCase{"Japanese", {{"LANG", "ja_JP.UTF-8"}}, "閉じる"},
        PickCase{"LC_MESSAGES before LANG", {{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, "Schließen"},
        PickCase{"LC_ALL before LC_MESSAGES", {{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}}, "Schließen"},
        PickCase{"LANGUAGE's list before the locale", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "xx:ja:de"}}, "閉じる"},
        PickCase{"a language with no catalogue", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "nl"}}, "Close"},
        PickCase{"a locale the system lacks", {{"LANG", "nl_NL.UTF-8"}, {"LANGUAGE", "de"}}, "Close"},
        PickCase{"the C locale", {{"LANG", "C"}, {"LANGUAGE", "de"}}, "Close"},
        PickCase{"nothing set", {}, "Close"}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(LanguageTest, ADamagedOrMissingCatalogueGivesEnglish)
{
    // The build's German catalogue cut short, and with a translation's offset overwritten to
    // point past its end (gettext trusts both); bytes that are no catalogue; an empty file;
    // and a folder with nothing in it.
    std::ifstream real(platform::locale_folder() + "/de/LC_MESSAGES/zorvsetime.mo", std::ios::binary);
    const std::string mo{std::istreambuf_iterator<char>(real), {}};
    ASSERT_GT(mo.size(), 200u);
    std::string overwritten = mo;
    uint32_t translations;
    memcpy(&translations, mo.data() + 16, 4);
    ASSERT_LT(translations + 8u, mo.size());
    memcpy(&overwritten[translations + 4], "\x00\xff\xff\x7f", 4);
    const std::string damaged[] = {mo.substr(0, mo.size() / 2), overwritten, mo.substr(0, 30), std::string(4096, '\xde'),
                                   ""};
    environment({{"LANG", "de_DE.UTF-8"}});
    for (const std::string& bytes : damaged) {
        testsupport::TempDir folder("zorv-locale");
        std::filesystem::create_directories(folder.path + "/de/LC_MESSAGES");
        std::ofstream(folder.path + "/de/LC_MESSAGES/zorvsetime.mo", std::ios::binary) << bytes;
        platform::use_users_language(folder.path);
        EXPECT_STREQ(platform::translated(CONTEXT, CLOSE), "Close") << bytes.size() << " bytes";
        EXPECT_STREQ(platform::translated("Transceiver Clock Setter"), "Transceiver Clock Setter");
    }
    platform::use_users_language("/nonexistent/zorvsetime-locale");
    EXPECT_STREQ(platform::translated(CONTEXT, CLOSE), "Close");
    // The build's own again: the German text is found, so the cases above did test something.
    platform::use_users_language();
    EXPECT_STREQ(platform::translated(CONTEXT, CLOSE), "Schließen");
}

TEST_F(LanguageTest, OnlyTheMessagesFollowTheLanguage)
{
    // German writes "Dez" and reads "14,070"; the program's clock and numbers keep theirs.
    environment({{"LANG", "de_DE.UTF-8"}});
    platform::use_users_language();
    ASSERT_STREQ(platform::translated(CONTEXT, CLOSE), "Schließen");
    const time_t december = 1797552000; // 2026-12-18 00:00:00 UTC
    char clock[40];
    ASSERT_GT(strftime(clock, sizeof(clock), "   %Y %b %d %H:%M:%S", gmtime(&december)), 0u);
    EXPECT_STREQ(clock, "   2026 Dec 18 00:00:00");
    EXPECT_DOUBLE_EQ(strtod("14.070", nullptr), 14.07);
    // The character type does follow it: a UTF-8 letter is one character.
    EXPECT_EQ(mblen("\xc3\x9f", 2), 2);
}

TEST_F(LanguageTest, TextsOutsideTheCatalogueStayAsTheyAre)
{
    environment({{"LANG", "de_DE.UTF-8"}});
    platform::use_users_language();
    EXPECT_STREQ(platform::translated("no such text in any catalogue"), "no such text in any catalogue");
    EXPECT_STREQ(platform::translated("some context", CLOSE), "Close"); // another context
    EXPECT_STREQ(platform::translated(""), "");                        // never the catalogue's header
    EXPECT_STREQ(platform::translated(nullptr), "");
}

} // namespace
