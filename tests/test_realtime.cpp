// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The real-time priority of the wait's last moments: which thread has it at the moment of
// the write and what it has after, with the program's own right (root), and without it,
// where RealtimeKit on a bus of the test's own grants, refuses, never answers or is not
// there at all, or there is no bus. Whatever the answer, the command goes out on time.
#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/realtime.h"
#include "radio/messages.h"
#include "radio/on_the_second.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using platform::PriorityWay;

bool real_time(int policy)
{
    policy &= ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

// The threads of this process that run at a real-time policy, by id.
std::vector<pid_t> real_time_threads()
{
    std::vector<pid_t> found;
    DIR* tasks = opendir("/proc/self/task");
    for (dirent* e; tasks && (e = readdir(tasks));) {
        const pid_t tid = pid_t(atoi(e->d_name));
        if (tid > 0 && real_time(sched_getscheduler(tid)))
            found.push_back(tid);
    }
    if (tasks)
        closedir(tasks);
    return found;
}

// One press's wait, and what the sending thread saw.
struct Seen {
    OnTheSecond got;
    int policy_at_write = -1;
    int priority_at_write = -1;
    std::vector<pid_t> real_time_at_write; // every thread of the process then
    pid_t writer = 0;
    rlim_t rttime_at_write = 0; // the hard limit
    int policy_after = -1;      // the calling thread's, once the wait returned
};

Seen press(Waiters who)
{
    Seen seen;
    // Not in a second's last 50 ms: the wait then has its whole lead to ask in.
    if (platform::utc_time().nsec > 950000000)
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const time_t current = time_t(platform::utc_time().sec);
    seen.got = send_on_the_second(current, [&](time_t) {
        seen.policy_at_write = sched_getscheduler(0);
        sched_param param{};
        sched_getparam(0, &param);
        seen.priority_at_write = param.sched_priority;
        seen.real_time_at_write = real_time_threads();
        seen.writer = gettid();
        rlimit rttime{};
        getrlimit(RLIMIT_RTTIME, &rttime);
        seen.rttime_at_write = rttime.rlim_max;
        return true;
    }, platform::utc_time, who);
    seen.policy_after = sched_getscheduler(0);
    return seen;
}

// A wake-up that comes only after the second has begun (an emulator, a busy machine) has no
// time to ask, and says so: the press is tried again then, a few times.
// So can an answer from RealtimeKit that the busy machine held back past the lead, where one
// comes (`answers`).
Seen press_that_asks(Waiters who, bool answers = true)
{
    Seen seen;
    for (int tries = 0; tries < 5; ++tries) {
        seen = press(who);
        const platform::NotRaised why = seen.got.priority.why_not;
        if (why != platform::NotRaised::WokeTooLate && why != platform::NotRaised::TooLittleTime &&
            !(answers && why == platform::NotRaised::KitTimedOut))
            break;
    }
    return seen;
}

TEST(RealtimeOwnRight, TakenForTheWriteAloneAndGivenBack)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the program's own right";

    // The calling thread waiting alone: the same code, and it is there to look at afterwards.
    Seen alone = press_that_asks(Waiters::CallerAlone);
    EXPECT_EQ(alone.got.result, OnTheSecond::Sent);
    EXPECT_EQ(alone.got.priority.way, PriorityWay::OwnRight) << priority_text(alone.got.priority);
    EXPECT_EQ(alone.policy_at_write & ~SCHED_RESET_ON_FORK, SCHED_FIFO);
    EXPECT_EQ(alone.priority_at_write, 1) << "the lowest real-time priority";
    EXPECT_EQ(alone.policy_after, SCHED_OTHER) << "back to normal once the command is out";
    EXPECT_GT(alone.rttime_at_write, 0u);
    EXPECT_LE(alone.rttime_at_write, rlim_t(platform::REALTIME_CPU_LIMIT_US)) << "bounded before it was taken";
    EXPECT_EQ(priority_text(alone.got.priority), "waited for the second at real-time priority (own right)");

    // The program's waiters: the one that writes is the only real-time thread, and none is
    // left at it afterwards.
    for (int i = 0; i < 2; ++i) {
        Seen prompt = press_that_asks(Waiters::Prompt);
        EXPECT_EQ(prompt.got.result, OnTheSecond::Sent);
        EXPECT_EQ(prompt.got.priority.way, PriorityWay::OwnRight);
        EXPECT_EQ(prompt.real_time_at_write, std::vector<pid_t>{prompt.writer});
        EXPECT_TRUE(real_time_threads().empty());
    }

    // A real-time policy given from outside (a service's CPUSchedulingPolicy=) is kept as it is.
    sched_param two{};
    two.sched_priority = 2;
    ASSERT_EQ(sched_setscheduler(0, SCHED_FIFO, &two), 0);
    Seen given = press(Waiters::CallerAlone);
    sched_param after{};
    sched_getparam(0, &after);
    const int policy_after = sched_getscheduler(0);
    sched_param normal{};
    sched_setscheduler(0, SCHED_OTHER, &normal);
    EXPECT_EQ(given.got.priority.way, PriorityWay::OwnRight);
    EXPECT_EQ(given.priority_at_write, 2);
    EXPECT_EQ(policy_after, SCHED_FIFO);
    EXPECT_EQ(after.sched_priority, 2);
}

// A message bus of the test's own, standing in for the system bus, with a fake RealtimeKit
// on it where asked.
class PrivateBus {
public:
    explicit PrivateBus(const char* rtkit_mode) : address("unix:path=" + dir.path + "/bus")
    {
        chmod(dir.path.c_str(), 0755); // for the user without the right
        // Anyone may connect, own a name and call it.
        std::ofstream(dir.path + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><listen>" << address << "</listen><auth>EXTERNAL</auth>\n"
               "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/></policy>"
               "</busconfig>\n";
        start({"dbus-daemon", "--nofork", "--config-file=" + dir.path + "/bus.conf"});
        wait_for([&] { return access((dir.path + "/bus").c_str(), F_OK) == 0; });
        chmod((dir.path + "/bus").c_str(), 0777);
        if (rtkit_mode) {
            start({FAKE_RTKIT, address, rtkit_mode, log_path()});
            wait_for([&] { return log().find("ready") != std::string::npos; });
        }
    }
    ~PrivateBus()
    {
        for (pid_t pid : pids) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string log_path() const { return dir.path + "/rtkit.log"; }
    std::string log() const
    {
        std::stringstream s;
        s << std::ifstream(log_path()).rdbuf();
        return s.str();
    }

    testsupport::TempDir dir{"zorv-bus"};
    const std::string address;

private:
    void start(std::vector<std::string> argv)
    {
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ), 0) << argv[0];
        pids.push_back(pid);
    }
    template <class Ready> void wait_for(Ready ready)
    {
        for (int i = 0; i < 500 && !ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(ready()) << "the test's bus did not come up";
    }
    std::vector<pid_t> pids;
};

// In a child process as a user without the right (nobody, RLIMIT_RTPRIO 0), with `bus` as
// the system bus: two presses, the caller alone and the program's waiters, told back as one
// line.
std::string press_without_right(const std::string& bus, bool answers)
{
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        rlimit none{0, 0};
        const bool dropped = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 &&
                             setrlimit(RLIMIT_RTPRIO, &none) == 0;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.c_str(), 1);
        std::ostringstream told;
        if (!dropped) {
            told << "could not drop the right";
        } else {
            const Seen alone = press_that_asks(Waiters::CallerAlone, answers);
            const Seen prompt = press_that_asks(Waiters::Prompt, answers);
            told << (alone.got.result == OnTheSecond::Sent && prompt.got.result == OnTheSecond::Sent ? "sent" : "NOT sent")
                 << "|" << priority_text(alone.got.priority) << "|" << (real_time(alone.policy_at_write) ? "rt" : "normal")
                 << "|" << (real_time(alone.policy_after) ? "rt" : "normal") << "|" << priority_text(prompt.got.priority)
                 << "|" << prompt.real_time_at_write.size() << (prompt.real_time_at_write.size() == 1 &&
                                                               prompt.real_time_at_write[0] == prompt.writer
                                                                   ? " the writer"
                                                                   : "");
        }
        const std::string line = told.str();
        (void)!write(out[1], line.data(), line.size());
        _exit(0);
    }
    close(out[1]);
    std::string line;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        line.append(buf, size_t(n));
    close(out[0]);
    waitpid(child, nullptr, 0);
    return line;
}

TEST(RealtimeWithoutRight, RealtimeKitAskedAfterTheLimitAndAnyRefusalSaidInOneLine)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: to become a user without the right, and to run the fake RealtimeKit";
    const std::string normal = "waited for the second at normal priority: ";
    struct Case {
        const char* what;
        const char* rtkit; // the fake's mode; nullptr: none on the bus
        bool bus;
        std::string said; // for both presses
        const char* at_write;
        const char* real_time_threads; // at the waiters' write
    };
    const Case cases[] = {
        {"RealtimeKit grants", "grant", true, "waited for the second at real-time priority (granted by RealtimeKit)",
         "rt", "1 the writer"},
        {"RealtimeKit refuses", "refuse", true, normal + "RealtimeKit refused (Operation not permitted)", "normal",
         "0"},
        {"RealtimeKit never answers", "silent", true, normal + "RealtimeKit did not answer in time", "normal",
         "0"},
        {"no RealtimeKit on the bus", nullptr, true, normal + "RealtimeKit is not running", "normal", "0"},
        {"no system bus", nullptr, false,
         normal + "no right of its own (Operation not permitted), and no system bus to ask RealtimeKit (No such file "
                  "or directory)",
         "normal", "0"},
    };
    for (const Case& c : cases) {
        PrivateBus bus(c.rtkit);
        const std::string told =
            press_without_right(c.bus ? bus.address : "unix:path=" + bus.dir.path + "/no-bus",
                                c.rtkit && std::string(c.rtkit) != "silent");
        EXPECT_EQ(told, "sent|" + c.said + "|" + c.at_write + "|normal|" + c.said + "|" + c.real_time_threads)
            << c.what;
        if (c.rtkit) {
            // Asked once a press, for the asking thread, with the CPU bound already set.
            const std::string limit = std::to_string(platform::REALTIME_CPU_LIMIT_US);
            std::istringstream log(bus.log());
            int asked = 0;
            for (std::string line; std::getline(log, line);)
                if (line != "ready") {
                    ++asked;
                    EXPECT_NE(line.find(" priority 1 rttime " + limit + "/" + limit), std::string::npos)
                        << c.what << ": " << line;
                }
            EXPECT_GE(asked, 2) << c.what << ": once a press, again for a press tried again";
        }
    }
}

} // namespace
