// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One owner for a port: the window and a --set-time run (the plug-in set's service) tell
// each other's hold from its mark, never by opening the port, and never fight over it.
#include <gtest/gtest.h>

// Before the toolkit's headers, whose window-system macros (Status) it would meet.
#include "cli/auto_set.h"

#include <FL/Fl.H>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "cli/command_line.h"
#include "platform/platform.h"
#include "radio/messages.h"
#include "radio/session.h"
#include "radio/ubitx_comm.h"
#include "serial/comport.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fake_adjtimex.h"
#include "tests/support/gui_env.h"
#include "tests/support/pty.h"
#include "tests/support/radio.h"
#include "tests/support/sysfs_fixture.h"
#include "tests/support/temp_dir.h"

using platform::PortRole;
using testsupport::Pty;
using testsupport::PtyRadio;
using testsupport::run_until;

namespace {

// The mark is seen under any name of the device, only in its own role, and goes with its
// holder; nothing that is not a port gives a mark.
TEST(PortClaim, SeenUnderAnyNameInItsRoleOnlyAndGoneWithItsHolder)
{
    Pty port;
    testsupport::TempDir folder("zorv-claim");
    const std::string link = folder.path + "/ttyUSB0";
    ASSERT_EQ(symlink(port.path().c_str(), link.c_str()), 0);

    for (PortRole role : {PortRole::Window, PortRole::SetTime}) {
        const PortRole other = role == PortRole::Window ? PortRole::SetTime : PortRole::Window;
        EXPECT_FALSE(platform::port_claimed(port.path(), role));
        {
            platform::PortClaim claim = platform::claim_port(port.path(), role);
            ASSERT_TRUE(claim.held());
            EXPECT_TRUE(platform::port_claimed(port.path(), role));
            EXPECT_TRUE(platform::port_claimed(link, role)) << "another name of the same device";
            EXPECT_FALSE(platform::port_claimed(port.path(), other));
            platform::PortClaim moved = std::move(claim);
            EXPECT_TRUE(platform::port_claimed(port.path(), role)) << "a move keeps it";
        }
        EXPECT_FALSE(platform::port_claimed(port.path(), role)) << "gone with its holder";
    }

    const std::string file = folder.path + "/plain";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    for (const std::string& not_a_port : {file, folder.path, folder.path + "/missing"})
        EXPECT_FALSE(platform::claim_port(not_a_port, PortRole::Window).held()) << not_a_port;
}

// A child process that holds something until it is ended: `take` runs in the child, and its
// answer (whether it holds it) comes back before the constructor returns.
class HeldByChild {
public:
    explicit HeldByChild(const std::function<bool()>& take)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            const char word = take() ? 'y' : 'n';
            if (write(ready[1], &word, 1) != 1)
                _exit(1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char word = 'n';
        held = read(ready[0], &word, 1) == 1 && word == 'y';
        close(ready[0]);
    }
    ~HeldByChild() { end(SIGKILL); }
    // Ends the child with `sig` and waits for it.
    void end(int sig)
    {
        if (pid > 0) {
            kill(pid, sig);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    bool held = false;

private:
    pid_t pid = -1;
};

// A process of another user that holds `file` locked until it is ended: a child that takes
// that user's ids first.
struct LockedAs : HeldByChild {
    LockedAs(const std::string& file, uid_t uid)
        : HeldByChild([&] {
              const int fd = setgid(uid) == 0 && setuid(uid) == 0 ? open(file.c_str(), O_RDONLY | O_NONBLOCK) : -1;
              return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
          })
    {
    }
};

// Another user (nobody, or any user who may not open the port) plants something where this
// program's marks are, under the names a holder would use: it is never believed, never stops
// the real holder from marking the port, and nothing it plants can hold a reader up. Each
// planting is said as a mark that is not this program's.
TEST(PortClaim, NothingAnotherUserPlantsIsBelievedOrStopsTheHolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "planting as another user takes root";
    const uid_t nobody = 65534, someone = 4242;
    Pty port;
    struct stat dev;
    ASSERT_EQ(stat(port.path().c_str(), &dev), 0);
    ASSERT_NE(dev.st_gid, nobody);
    testsupport::TempDir marks("zorv-planted");
    ASSERT_EQ(chmod(marks.path.c_str(), 01777), 0);
    platform::use_mark_folder(marks.path);
    const std::string other = marks.path + "/held-elsewhere";

    const auto file_of = [](const std::string& at, uid_t uid) {
        const int fd = open(at.c_str(), O_CREAT | O_WRONLY, 0644);
        return fd >= 0 && close(fd) == 0 && chown(at.c_str(), uid, uid) == 0;
    };
    struct Planting {
        const char* what;
        std::function<bool(const std::string& at)> plant;
        uid_t locker; // a process of this user holds the planted file locked (0: none)
    };
    const Planting plantings[] = {
        {"a held lock", [&](const std::string& at) { return file_of(at, nobody); }, nobody},
        {"a plain file", [&](const std::string& at) { return file_of(at, nobody); }, 0},
        {"a FIFO", [&](const std::string& at) { return mkfifo(at.c_str(), 0666) == 0 && chown(at.c_str(), nobody, nobody) == 0; }, 0},
        // A link to a file that root holds locked elsewhere, which would pass for a mark if followed.
        {"a link", [&](const std::string& at) { return symlink(other.c_str(), at.c_str()) == 0 && lchown(at.c_str(), nobody, nobody) == 0; }, 0},
        // A second name of a file that root holds locked.
        {"a hard link", [&](const std::string& at) { return link(other.c_str(), at.c_str()) == 0; }, 0},
        {"a file of another owner", [&](const std::string& at) { return file_of(at, someone); }, someone},
    };
    for (PortRole role : {PortRole::Window, PortRole::SetTime})
        for (const Planting& p : plantings) {
            SCOPED_TRACE(std::string(p.what) + (role == PortRole::Window ? ", window" : ", set-time"));
            close(open(other.c_str(), O_CREAT | O_WRONLY, 0644));
            const int held_elsewhere = open(other.c_str(), O_RDONLY);
            ASSERT_EQ(flock(held_elsewhere, LOCK_EX), 0);
            char prefix[160];
            snprintf(prefix, sizeof prefix, "%s/zorvsetime-port-%u.%u-%x.%x.%llu-%s.", marks.path.c_str(),
                     major(dev.st_rdev), minor(dev.st_rdev), major(dev.st_dev), minor(dev.st_dev),
                     static_cast<unsigned long long>(dev.st_ino), role == PortRole::Window ? "window" : "set-time");
            const std::string planted = prefix + std::string("0123456789abcdef0123456789abcdef");
            ASSERT_TRUE(p.plant(planted));
            struct stat st;
            ASSERT_EQ(lstat(planted.c_str(), &st), 0);
            std::unique_ptr<LockedAs> locker;
            if (p.locker) {
                locker = std::make_unique<LockedAs>(planted, p.locker);
                ASSERT_TRUE(locker->held);
            }

            alarm(10); // a reader held up by the planting ends the test
            std::vector<std::string> ignored;
            EXPECT_FALSE(platform::port_claimed(port.path(), role, &ignored));
            EXPECT_EQ(ignored, std::vector<std::string>{planted});
            {
                platform::PortClaim claim = platform::claim_port(port.path(), role);
                EXPECT_TRUE(claim.held()) << "the real holder still marks the port";
                EXPECT_TRUE(platform::port_claimed(port.path(), role));
            }
            EXPECT_FALSE(platform::port_claimed(port.path(), role)) << "gone with its holder";
            alarm(0);
            EXPECT_EQ(lstat(planted.c_str(), &st), 0) << "another user's file is left alone";
            locker.reset();
            unlink(planted.c_str());
            close(held_elsewhere);
            unlink(other.c_str());
        }
}

// A mark whose holder is gone counts for nothing: killed by a signal, the holder takes its
// mark away; killed outright, the lock goes with it and the next holder clears the file.
TEST(PortClaim, AMarkOutlivesNoHolder)
{
    Pty port;
    testsupport::TempDir marks("zorv-gone");
    platform::use_mark_folder(marks.path);
    const auto files = [&] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(marks.path))
            n += e.path().filename().string().rfind("zorvsetime-port-", 0) == 0;
        return n;
    };
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig);
        std::optional<platform::PortClaim> claim; // the child's: it stays held until the child ends
        HeldByChild holder([&] {
            comport::give_ports_back_on_interrupt();
            claim = platform::claim_port(port.path(), PortRole::SetTime);
            return claim->held();
        });
        ASSERT_TRUE(holder.held);
        EXPECT_TRUE(platform::port_claimed(port.path(), PortRole::SetTime));
        holder.end(sig);
        EXPECT_FALSE(platform::port_claimed(port.path(), PortRole::SetTime));
        EXPECT_EQ(files(), sig == SIGTERM ? 0u : 1u);
        platform::PortClaim next = platform::claim_port(port.path(), PortRole::SetTime);
        EXPECT_TRUE(next.held());
        EXPECT_EQ(files(), 1u) << "only the new holder's";
    }
}

class OneOwner : public testsupport::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        testsupport::script_kernel_clock(testsupport::SYNCHRONISED);
    }
    static bool ticking_until(const std::function<bool()>& pred, double seconds)
    {
        if (!Fl::has_timeout(Process_One_Second_Freq_Update))
            Fl::add_timeout(FIRST_TICK_MS / 1000.0, Process_One_Second_Freq_Update);
        return run_until(pred, seconds);
    }
    static int set_time(const std::string& port, std::string& out, std::string& err)
    {
        const char* argv[] = {"zorvsetime", "--set-time", "--port", port.c_str()};
        std::ostringstream o, e;
        const int status = command_line(4, argv, o, e, nullptr);
        out = o.str();
        err = e.str();
        return status;
    }
};

// The command line finds the window's port: it names the window and sends nothing. (A radio
// of the plug-in set it leaves to the window with status 0: the real service, in .ci/vm.)
TEST_F(OneOwner, TheCommandLineNamesTheWindowThatHoldsThePort)
{
    PtyRadio radio;
    sel_comm_port->add(radio.path().c_str());
    pick(radio.path());
    ASSERT_TRUE(ticking_until([] { return Waiting_for_Response == 0; }, 5));
    ASSERT_EQ(radio_session().answer_state(), Answer::Answered);

    std::string out, err;
    EXPECT_EQ(set_time(radio.path(), out, err), 1);
    EXPECT_EQ(err, "zorvsetime: " + held_by_window_text(radio.path()) + "\n");
    EXPECT_EQ(radio.stop(), CAT_Mode_Command) << "only the window's command reached the radio";
}

// The window finds the port held by a --set-time run: its line says so, and it connects by
// itself once the run lets go, without a click and without the connecting notice.
TEST_F(OneOwner, TheWindowConnectsOnceSetTimeLetsGo)
{
    PtyRadio radio;
    auto service = std::make_unique<RadioSession>(PortRole::SetTime);
    ASSERT_EQ(service->open(radio.path()).cause, Cause::Ok);
    sel_comm_port->add(radio.path().c_str());
    pick(radio.path());
    ASSERT_TRUE(ticking_until([] { return Waiting_for_Response == 0; }, 5));
    EXPECT_TRUE(commswin->visible());
    EXPECT_STREQ(port_explanation->label(), as_sentence(held_by_set_time_text(radio.path())).c_str());
    ticking_until([] { return false; }, 1.5);
    EXPECT_TRUE(radio.commands().empty()) << "nothing is opened while it is held";

    service.reset();
    ASSERT_TRUE(ticking_until([] { return radio_session().answer_state() == Answer::Answered; }, 4))
        << "connected once the run let go";
    ASSERT_TRUE(ticking_until([] { return Waiting_for_Response == 0; }, 1));
    EXPECT_STREQ(port_explanation->label(), connected_text(radio.path()).c_str());
    EXPECT_EQ(radio.stop(), CAT_Mode_Command);
}

// A radio on an adapter of the plug-in set is set by the window once it answers, as the
// service would set it: at once with a synchronised clock, and only once the clock is
// synchronised otherwise. Any other adapter waits for "Set Time".
TEST_F(OneOwner, TheWindowSetsAPlugInSetRadioOnceItAnswers)
{
    struct Case {
        const char* what;
        bool chosen;
        bool synchronised;
    };
    const Case cases[] = {
        {"chosen, clock synchronised", true, true},
        {"chosen, clock synchronised later", true, false},
        {"not chosen", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        testsupport::script_kernel_clock(c.synchronised ? testsupport::SYNCHRONISED : testsupport::UNSYNCHRONISED);
        testsupport::TempDir folder("zorv-dev");
        const std::string dev = folder.path, sys = dev + "/.sys", udev = dev + "/.udev";
        testsupport::SysfsFixture tree(sys);
        std::vector<std::pair<std::string, std::string>> props = {{"ID_SERIAL_SHORT", "A50285BI"}};
        if (c.chosen)
            props.push_back({"SYSTEMD_WANTS", "zorvsetime-set-time@ttyUSB1.service"});
        tree.udev_record(udev, "ttyUSB1", props, {});
        PtyRadio radio;
        ASSERT_EQ(symlink(radio.path().c_str(), (dev + "/ttyUSB1").c_str()), 0);
        EXPECT_EQ(auto_set_chosen(dev + "/ttyUSB1", AutoSetPlaces{dev, sys, udev, "", ""}), c.chosen);

        init_port_combos(dev, sys, udev);
        pick(dev + "/ttyUSB1");
        ASSERT_TRUE(ticking_until([] { return Waiting_for_Response == 0; }, 5));
        ticking_until([] { return false; }, 1.5);
        EXPECT_EQ(radio.commands().size(), c.chosen && c.synchronised ? 2u : 1u);
        if (!c.synchronised) {
            testsupport::script_kernel_clock(testsupport::SYNCHRONISED);
            ticking_until([] { return false; }, 1.5);
        }
        const std::vector<PtyRadio::Command> got = radio.commands(c.chosen ? 2 : 1, 1);
        ASSERT_EQ(got.size(), c.chosen ? 2u : 1u);
        if (c.chosen) {
            EXPECT_TRUE(testsupport::on_the_second(got[1]));
            EXPECT_EQ(notice_text().rfind("Radio clock set to ", 0), 0u) << notice_text();
        }
        ticking_until([] { return false; }, 1.2);
        EXPECT_EQ(radio.commands().size(), got.size()) << "once per connection";
        radio_session().close();
    }
}

} // namespace
