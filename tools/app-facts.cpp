// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// app-facts: prints, as one JSON object, what the scripts that drive zorvsetime from outside
// (the end-to-end tests, the demo, the screenshots, the benchmark) must know of it and cannot
// see: where its buttons are, where it keeps its settings and how their file begins, and how
// late after a second's start it still sends the clock. The numbers are read from the program's
// own windows and constants, so that each is written once. Needs no display.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <FL/Fl_Widget.H>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "radio/on_the_second.h"
#include "settings/ubitx_status.h"

namespace fs = std::filesystem;

namespace {

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Where a person clicks a widget: its middle, relative to its window.
std::string middle(const Fl_Widget* w)
{
    return "[" + std::to_string(w->x() + w->w() / 2) + ", " + std::to_string(w->y() + w->h() / 2) + "]";
}

// A widget's rectangle relative to its window: x, y, width, height.
std::string area(const Fl_Widget* w)
{
    return "[" + std::to_string(w->x()) + ", " + std::to_string(w->y()) + ", " + std::to_string(w->w()) + ", " +
           std::to_string(w->h()) + "]";
}

// The lines the program's settings file begins with, before its first entry, as a save writes
// them in a folder of its own.
std::string settings_header()
{
    std::string folder = (fs::temp_directory_path() / "zorv-facts-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return "";
    HomeDir = folder + "/";
    std::string header;
    if (progstatus.saveLastState()) {
        std::ifstream in(prefs_file_path());
        for (std::string line; std::getline(in, line) && (line.empty() || line[0] == ';' || line[0] == '[');)
            header += line + "\n";
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return header;
}

} // namespace

int main()
{
    make_windows();
    const std::string header = settings_header();
    if (header.empty()) {
        std::cerr << "app-facts: could not save settings in the temporary folder\n";
        return 1;
    }
    HomeDir = "";
    Fl_ListBox* list = sel_comm_port;
    std::ostringstream out;
    out << "{\n"
        << "  \"data_folder\": " << json_string(DATA_FOLDER_NAME) << ",\n"
        << "  \"settings_file\": " << json_string(prefs_file_path()) << ",\n"
        << "  \"settings_header\": " << json_string(header) << ",\n"
        << "  \"on_the_second_ms\": " << ON_THE_SECOND_NS / 1000000 << ",\n"
        << "  \"main\": {\"set_time\": " << middle(Set_Time_Button) << ", \"clock\": " << area(Time_Display) << "},\n"
        << "  \"information\": {\"dismiss\": " << middle(Information_Dismiss_Button)
        << ", \"notice\": " << area(Information_Display_Area) << "},\n"
        << "  \"ports\": {\"list_arrow\": [" << list->btn_x() + list->btn_w() / 2 << ", "
        << list->btn_y() + list->btn_h() / 2 << "], \"close\": " << middle(btn_close_comms_dialog)
        << ", \"explanation\": " << area(port_explanation) << "}\n"
        << "}\n";
    std::cout << out.str();
    return 0;
}
