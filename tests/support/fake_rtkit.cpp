// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A stand-in for RealtimeKit on a test's own bus, run as root so that it can do what the
// real one does when it grants: SCHED_RR with SCHED_RESET_ON_FORK on the caller's thread,
// only for a process whose RLIMIT_RTTIME is set and at most 200 ms.
//
//     fake-rtkit BUS-ADDRESS grant|refuse|silent LOG
//
// LOG gets "ready" once the name is owned, then one line per request: the thread, the
// priority, and the caller's real-time CPU limit (soft/hard, us) as it was when it asked.
#include <systemd/sd-bus.h>

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string mode;
std::string log_path;
constexpr unsigned long long RTTIME_MAX_US = 200000;

void log_line(const std::string& line)
{
    std::ofstream(log_path, std::ios::app) << line << std::endl;
}

// "Max realtime timeout" of /proc/PID/limits: soft and hard, "unlimited" as ~0.
bool rttime_of(pid_t pid, unsigned long long* soft, unsigned long long* hard)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (line.rfind("Max realtime timeout", 0) != 0)
            continue;
        char s[32], h[32];
        if (sscanf(line.c_str() + 20, "%31s %31s", s, h) != 2)
            return false;
        *soft = strcmp(s, "unlimited") == 0 ? ~0ULL : std::stoull(s);
        *hard = strcmp(h, "unlimited") == 0 ? ~0ULL : std::stoull(h);
        return true;
    }
    return false;
}

int make_thread_realtime(sd_bus_message* m, void*, sd_bus_error* error)
{
    uint64_t thread = 0;
    uint32_t priority = 0;
    int r = sd_bus_message_read(m, "tu", &thread, &priority);
    if (r < 0)
        return r;
    sd_bus_creds* creds = nullptr;
    pid_t pid = 0;
    r = sd_bus_query_sender_creds(m, SD_BUS_CREDS_PID, &creds);
    if (r >= 0)
        r = sd_bus_creds_get_pid(creds, &pid);
    sd_bus_creds_unref(creds);
    if (r < 0)
        return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "the caller's process is unknown");
    unsigned long long soft = ~0ULL, hard = ~0ULL;
    rttime_of(pid, &soft, &hard);
    log_line("thread " + std::to_string(thread) + " priority " + std::to_string(priority) + " rttime " +
             (soft == ~0ULL ? "unlimited" : std::to_string(soft)) + "/" +
             (hard == ~0ULL ? "unlimited" : std::to_string(hard)));

    if (mode == "silent") {
        sd_bus_message_ref(m); // never answered
        return 1;
    }
    if (mode == "refuse")
        return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "Operation not permitted");
    if (soft > RTTIME_MAX_US || hard > RTTIME_MAX_US)
        return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "RLIMIT_RTTIME not set or too high");
    if (access(("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread)).c_str(), F_OK) != 0)
        return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "not a thread of the caller");
    sched_param param{};
    param.sched_priority = int(priority);
    if (sched_setscheduler(pid_t(thread), SCHED_RR | SCHED_RESET_ON_FORK, &param) != 0)
        return sd_bus_error_set_errno(error, errno);
    return sd_bus_reply_method_return(m, "");
}

int rttime_usec_max(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "x", int64_t(RTTIME_MAX_US));
}

const sd_bus_vtable vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("RTTimeUSecMax", "x", rttime_usec_max, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("MakeThreadRealtime", "tu", "", make_thread_realtime, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: fake-rtkit BUS-ADDRESS grant|refuse|silent LOG\n");
        return 2;
    }
    mode = argv[2];
    log_path = argv[3];
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r >= 0)
        r = sd_bus_set_address(bus, argv[1]);
    if (r >= 0)
        r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0)
        r = sd_bus_start(bus);
    if (r >= 0)
        r = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/RealtimeKit1", "org.freedesktop.RealtimeKit1",
                                     vtable, nullptr);
    if (r >= 0)
        r = sd_bus_request_name(bus, "org.freedesktop.RealtimeKit1", 0);
    if (r < 0) {
        fprintf(stderr, "fake-rtkit: %s\n", strerror(-r));
        return 1;
    }
    log_line("ready");
    for (;;) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0)
            return 1;
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0)
            return 1;
    }
}
