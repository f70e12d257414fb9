// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Linked into each test that holds ports: its marks go to a folder of its own (open to all,
// as /dev/shm is, so that a test can plant things there as another user), so that two runs
// on one machine never see each other's marks.
#include <sys/stat.h>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

struct PrivateMarks {
    testsupport::TempDir folder{"zorv-marks"};
    PrivateMarks()
    {
        chmod(folder.path.c_str(), 01777);
        platform::use_mark_folder(folder.path);
    }
} private_marks;

} // namespace
