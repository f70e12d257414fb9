// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a person reads in another program's window: for the visible top-level window whose
// title begins with TITLE (an installer adds the page's name to it), its whole title on the
// first line, then one line per visible control inside it, as
//   CLASS <tab> LEFT TOP RIGHT BOTTOM (on the screen) <tab> CHECKED (0/1, buttons) <tab> TEXT
// with the text's line breaks shown as \n. Exit status 1 when there is no such window.
//   window_texts.exe TITLE
// The Wine tests read installer pages with it, and click what it places.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& w)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

BOOL CALLBACK print_control(HWND control, LPARAM)
{
    if (!IsWindowVisible(control))
        return TRUE;
    wchar_t cls[64] = L"";
    GetClassNameW(control, cls, 64);
    std::wstring text(size_t(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(control, &text[0], int(text.size()))));
    std::string shown;
    for (char c : utf8(text))
        shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string() : std::string(1, c);
    RECT r;
    GetWindowRect(control, &r);
    const LRESULT checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    std::printf("%s\t%ld %ld %ld %ld\t%d\t%s\n", utf8(cls).c_str(), r.left, r.top, r.right, r.bottom,
                int(std::wstring(cls) == L"Button" && checked), shown.c_str());
    return TRUE;
}

struct Search {
    std::wstring prefix;
    HWND found = nullptr;
};

BOOL CALLBACK match_title(HWND window, LPARAM search_ptr)
{
    Search& search = *reinterpret_cast<Search*>(search_ptr);
    std::wstring title(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(size_t(GetWindowTextW(window, &title[0], int(title.size()))));
    if (IsWindowVisible(window) && title.compare(0, search.prefix.size(), search.prefix) == 0) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_texts TITLE\n");
        return 2;
    }
    Search search{argv[1]};
    EnumWindows(match_title, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return 1;
    std::wstring title(size_t(GetWindowTextLengthW(search.found)) + 1, L'\0');
    title.resize(size_t(GetWindowTextW(search.found, &title[0], int(title.size()))));
    std::printf("%s\n", utf8(title).c_str());
    EnumChildWindows(search.found, print_control, 0);
    return 0;
}
