// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/gui_env.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override { fl_open_display(); }
};

// Registered during static initialisation, before main runs; gtest takes ownership of the object
// and deletes it.
const auto *registered = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

} // namespace

namespace testsupport {

bool run_until(const std::function<bool()>& pred, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        // Asked once more after the deadline, since pred may have become true since the loop's
        // last check.
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        // Returns early when an event arrives; otherwise pred is asked again after 20 ms.
        Fl::wait(0.02);
    }
    return true;
}

void run_for(double seconds)
{
    run_until([] { return false; }, seconds);
}

void reset_events(const char* text)
{
    // Static because the toolkit keeps the pointer after this returns; the next call overwrites
    // the text.
    static char buffer[64];
    Fl::e_x = Fl::e_y = Fl::e_x_root = Fl::e_y_root = 0;
    Fl::e_dx = Fl::e_dy = 0;
    Fl::e_state = 0;
    Fl::e_clicks = 0;
    Fl::e_is_click = 0;
    Fl::e_keysym = 0;
    std::snprintf(buffer, sizeof buffer, "%s", text);
    Fl::e_text = buffer;
    // Measured on the buffer, so it still matches when a text over 63 characters was cut.
    Fl::e_length = static_cast<int>(std::strlen(buffer));
}

} // namespace testsupport
