// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <sstream>

#include "cli/command_line.h"
#include "cli/machine_path.h"

namespace {

const std::wstring FOLDER = L"C:\\Program Files\\ZORV Set Time";

// A machine PATH longer than the installer's 1,024-character strings.
std::wstring long_path()
{
    std::wstring p = L"%SystemRoot%\\system32;%SystemRoot%;C:\\Program Files\\Git\\cmd";
    // Growth stops on length, not on a count, and the number in each entry keeps the entries
    // distinct: 61 are added, for 1,513 characters.
    for (int i = 0; p.size() <= 1500; ++i)
        p += L";C:\\Tools\\package-" + std::to_wstring(i) + L"\\bin";
    return p;
}

TEST(MachinePath, AddingThenRemovingGivesBackTheSameCharacters)
{
    // A trailing separator stays trailing: the folder goes in after it and brings one of its own,
    // so taking both out leaves the first where it was.
    const struct {
        const char* what;
        std::wstring before, added;
    } cases[] = {
        {"ordinary", L"C:\\Windows;C:\\Tools", L"C:\\Windows;C:\\Tools;" + FOLDER},
        {"ends in a separator", L"C:\\Windows;C:\\Tools;", L"C:\\Windows;C:\\Tools;" + FOLDER + L";"},
        {"empty entries kept", L"C:\\Windows;;C:\\Tools", L"C:\\Windows;;C:\\Tools;" + FOLDER},
        {"empty", L"", FOLDER},
        {"over 1,024 characters", long_path(), long_path() + L";" + FOLDER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(path_with(c.before, FOLDER), c.added);
        // Starts from the expected text, not from what path_with returned, so a fault in one
        // function cannot hide one in the other.
        EXPECT_EQ(path_without(c.added, FOLDER), c.before);
    }
}

TEST(MachinePath, AFolderAlreadyThereIsNotAddedTwice)
{
    // An entry names the folder whatever its letter case, with a closing backslash or inside
    // quotes.
    for (const std::wstring& there : {FOLDER, std::wstring(L"c:\\program files\\zorv set time\\"),
                                      L"\"" + FOLDER + L"\""}) {
        const std::wstring path = L"C:\\Windows;" + there + L";C:\\Tools";
        EXPECT_EQ(path_with(path, FOLDER), path);
    }
}

TEST(MachinePath, RemovingTakesEveryEntryNamingTheFolderAndNoOther)
{
    // Each removed entry takes one separator with it, so no empty entry is left behind; a folder
    // that stood alone leaves an empty string.
    const struct {
        std::wstring before, after;
    } cases[] = {
        {FOLDER + L";C:\\Windows", L"C:\\Windows"},
        {L"C:\\Windows;" + FOLDER + L"\\;C:\\Tools;c:\\PROGRAM FILES\\zorv set time", L"C:\\Windows;C:\\Tools"},
        {FOLDER, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_without(c.before, FOLDER), c.after);
    // Folders that only begin like it, or lie inside it, stay.
    const std::wstring others = L"C:\\Program Files\\ZORV Set Time 2;" + FOLDER + L"\\bin;C:\\Program Files";
    EXPECT_EQ(path_without(others, FOLDER), others);
}

TEST(MachinePath, OnLinuxTheOptionSaysItIsForTheWindowsInstaller)
{
    const char* argv[] = {"zorvsetime", "--machine-path", "add"};
    std::ostringstream out, err;
    EXPECT_EQ(command_line(3, argv, out, err, nullptr), 1);
    EXPECT_EQ(out.str(), "");
    // Matches one phrase only, so the rest of the message can be reworded freely.
    EXPECT_NE(err.str().find("Windows installer"), std::string::npos);
}

} // namespace
