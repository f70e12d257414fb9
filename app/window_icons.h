// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's icon at the sizes its windows carry, as rows of straight (not premultiplied)
// RGBA pixels, from data/icons. The build writes the pixels in.
#pragma once

struct Icon_Pixels {
    int size;                  // width and height
    const unsigned char* rgba; // size * size * 4 bytes
};

extern const Icon_Pixels WINDOW_ICONS[];
extern const int WINDOW_ICON_COUNT;
