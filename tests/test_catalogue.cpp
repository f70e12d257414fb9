// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The catalogue: its sentences filled in, and what GNU gettext's xgettext takes from it.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "text/catalogue.h"

TEST(Catalogue, PlaceholdersAreFilledOnce)
{
    struct Case {
        Text id;
        std::initializer_list<Fill> fills;
        std::string want;
    };
    const Case cases[] = {
        {Text::PickPort, {}, "Pick the radio's port from the list."},
        {Text::Connected, {{"port", "/dev/ttyUSB0"}}, "Connected to /dev/ttyUSB0"},
        // Several placeholders, given in another order, and a fill that is not asked for.
        {Text::Holder, {{"pid", "17"}, {"name", "minicom"}, {"unused", "x"}}, "minicom (process 17)"},
        // A fill that looks like a placeholder is not filled again: a port may be named so.
        {Text::ListAnd, {{"list", "{item}"}, {"item", "{list}"}}, "{item} and {list}"},
        {Text::Connected, {{"port", "{port}{port}"}}, "Connected to {port}{port}"},
        // An empty fill, and a placeholder without one, which shows as it is written.
        {Text::PortDescribed, {{"port", ""}}, ": {description}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(say(c.id, c.fills), c.want) << catalogue_entry(c.id).english;
}

// The program's fixed wording stays exactly as it has always been shown.
TEST(Catalogue, FixedWordingIsKept)
{
    EXPECT_EQ(say(Text::SetTimeButton), "Set Time");
    EXPECT_EQ(say(Text::MainTitle, {{"version", "0.01.20"}}), "ZORV SET TIME - V0.01.20");
    EXPECT_EQ(say(Text::ConnectingNotice),
              "ZORVSETIME  C O N N E C T I N G \n\n If this window does not disappear in 10 seconds then  E X I T\n\n"
              " If this window reappeared then  E X I T");
    const std::set<Text> fixed = {
        Text::MainTitle,     Text::FailureTitle,    Text::ConnectingNotice, Text::ClockFormat,
        Text::SetTimeButton, Text::InformationTitle, Text::DismissButton,   Text::PortWindowTitle,
        Text::SerialPortLabel, Text::CloseButton,   Text::ColorsTitle,      Text::MainWindowColorButton,
        Text::VersionLine,
    };
    for (size_t i = 0; i < size_t(Text::Count); ++i) {
        const Entry& e = catalogue_entry(Text(i));
        EXPECT_EQ(e.fixed, fixed.count(Text(i)) == 1) << e.english;
    }
}

// A .pot's entries: each msgid with whether xgettext flagged it python-brace-format.
static std::map<std::string, bool> read_pot(FILE* in)
{
    std::map<std::string, bool> found;
    std::string line, msgid;
    bool brace = false, in_msgid = false;
    auto unquote = [](const std::string& s) {
        std::string text;
        for (size_t i = s.find('"') + 1; i + 1 < s.size(); ++i) {
            if (s[i] == '\\' && i + 2 < s.size()) {
                ++i;
                text += s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : s[i];
            } else {
                text += s[i];
            }
        }
        return text;
    };
    auto finish = [&] {
        if (in_msgid && !msgid.empty())
            found[msgid] = brace;
        in_msgid = false;
        msgid.clear();
        brace = false;
    };
    char buf[4096];
    while (fgets(buf, sizeof buf, in)) {
        line = buf;
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.rfind("#,", 0) == 0) {
            brace = line.find("python-brace-format") != std::string::npos;
        } else if (line.rfind("msgid ", 0) == 0) {
            in_msgid = true;
            msgid = unquote(line);
        } else if (in_msgid && line.rfind("\"", 0) == 0) {
            msgid += unquote(line);
        } else if (line.rfind("msgstr", 0) == 0) {
            finish();
        }
    }
    return found;
}

// What a translator gets: every sentence but the fixed wording, each once, and flagged
// python-brace-format exactly where it has placeholders, so that msgfmt --check refuses a
// translation that drops or renames one.
TEST(Catalogue, XgettextTakesEverySentenceWithItsFormatFlag)
{
    const std::string command =
        "xgettext --keyword=N_ --language=C++ --from-code=UTF-8 -o - " ZORV_CATALOGUE_SOURCE;
    FILE* pot = popen(command.c_str(), "r");
    ASSERT_NE(pot, nullptr);
    const std::map<std::string, bool> found = read_pot(pot);
    ASSERT_EQ(pclose(pot), 0) << command;

    const std::regex placeholder(R"(\{[a-z_]+\})");
    std::set<std::string> wanted;
    for (size_t i = 0; i < size_t(Text::Count); ++i) {
        const Entry& e = catalogue_entry(Text(i));
        // Braces only as placeholders: python-brace-format would read any other.
        const std::string bare = std::regex_replace(e.english, placeholder, "");
        EXPECT_EQ(bare.find_first_of("{}"), std::string::npos) << e.english;
        if (e.fixed) {
            EXPECT_EQ(found.count(e.english), 0u) << "fixed, yet extracted: " << e.english;
            continue;
        }
        wanted.insert(e.english);
        const auto it = found.find(e.english);
        ASSERT_NE(it, found.end()) << "not extracted: " << e.english;
        EXPECT_EQ(it->second, std::regex_search(e.english, placeholder)) << "format flag: " << e.english;
    }
    for (const auto& f : found)
        EXPECT_EQ(wanted.count(f.first), 1u) << "extracted, but no entry: " << f.first;
}
