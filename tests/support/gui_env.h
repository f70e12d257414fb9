// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Shared set-up for in-process GUI tests: the display is opened once, in a gtest
// Environment, so that listing the tests works without a display.
#pragma once

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

// Runs the toolkit loop in small slices until pred() holds or the time is up.
// Returns pred()'s last value.
bool run_until(const std::function<bool()>& pred, double seconds);

// Runs the toolkit loop for the given time.
void run_for(double seconds);

// Clears the toolkit's event state before an injected event, and sets the event text.
// The text lives in a writable buffer: the toolkit may change a letter's case in place.
void reset_events(const char* text = "");

} // namespace testsupport
