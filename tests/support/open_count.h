// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Counts the opens of some device nodes, by anyone (the kernel tells inotify of each), so that
// a test can show that only the chosen port was opened.
#pragma once

#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

class OpenCount {
public:
    explicit OpenCount(const std::vector<std::string>& paths)
    {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (const std::string& p : paths)
            watches.push_back(inotify_add_watch(fd, p.c_str(), IN_OPEN));
    }
    ~OpenCount() { close(fd); }
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;

    // Opens since the start of the count, of the node at `index` in the list, or of all (-1).
    int count(int index = -1)
    {
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->mask & IN_OPEN)
                    seen.push_back(e->wd);
                p += sizeof(inotify_event) + e->len;
            }
        int total = 0;
        for (int wd : seen)
            total += index < 0 || wd == watches[size_t(index)];
        return total;
    }

private:
    int fd;
    std::vector<int> watches;
    std::vector<int> seen;
};

} // namespace testsupport
