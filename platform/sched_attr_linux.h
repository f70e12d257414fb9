// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The kernel's sched_getattr and sched_setattr for the calling thread, which glibc 2.36 does
// not wrap: the two Linux platform files share them.
#pragma once

#include <cstdint>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

struct SchedAttr {
    uint32_t size = sizeof(SchedAttr);
    uint32_t policy = 0;
    uint64_t flags = 0;
    int32_t nice = 0;
    uint32_t priority = 0;
    uint64_t runtime = 0, deadline = 0, period = 0; // runtime: a normal thread's time slice, ns
};

// The calling thread's policy, priority and slice; false when the kernel will not say.
inline bool get_sched_attr(SchedAttr* attr)
{
    return syscall(SYS_sched_getattr, 0, attr, sizeof *attr, 0) == 0;
}

// Sets them; false with errno when refused.
inline bool set_sched_attr(SchedAttr attr)
{
    attr.size = sizeof attr;
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

} // namespace platform
