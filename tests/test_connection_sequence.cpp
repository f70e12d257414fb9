// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The connection sequence in time: the connecting notice during its one-second pause.
// The radio is the far end of a pseudo-terminal that the test holds.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/x.H>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "radio/ubitx_comm.h"
#include "settings/ubitx_status.h"
#include "tests/support/app_fixture.h"
#include "tests/support/gui_env.h"
#include "tests/support/pty.h"
#include "tests/support/radio.h"

using testsupport::Pty;
using testsupport::PtyRadio;

namespace {

using Clock = std::chrono::steady_clock;

// Xlib reports errors through one handler for the whole process. The watchers below ask
// about windows that may vanish under them: errors on their own connections are
// expected, any other goes on to the toolkit's handler.
class QuietErrors {
public:
    QuietErrors() { previous = XSetErrorHandler(handler); }
    ~QuietErrors() { XSetErrorHandler(previous); }

private:
    static int handler(Display* d, XErrorEvent* e) { return d == fl_display ? previous(d, e) : 0; }
    static XErrorHandler previous;
};
XErrorHandler QuietErrors::previous = nullptr;

// The mapped window with this title, searched for the way a person sees it (under a
// window manager it sits inside a frame).
Window find_viewable(Display* d, Window w, const char* title)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return 0;
    char* name = nullptr;
    bool match = XFetchName(d, w, &name) && name && strcmp(name, title) == 0;
    if (name)
        XFree(name);
    if (match)
        return w;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i)
        found = find_viewable(d, children[i], title);
    if (children)
        XFree(children);
    return found;
}

// From a connection of its own, as a person would look: takes the connecting notice's
// picture every 20 ms.
class NoticeWatcher {
public:
    struct Shot {
        Clock::time_point at;
        bool drawn; // the notice's text area and background, not a blank frame
    };

    NoticeWatcher()
    {
        uchar r, g, b;
        Fl::get_color(Information_Window->color(), r, g, b);
        background = (unsigned long)r << 16 | g << 8 | b;
        worker = std::thread([this] { run(); });
    }
    ~NoticeWatcher() { stop(); }

    void stop()
    {
        done = true;
        if (worker.joinable())
            worker.join();
    }

    std::vector<Shot> shots;

private:
    void run()
    {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return;
        while (!done) {
            if (Window w = find_viewable(d, DefaultRootWindow(d), "Information"))
                if (XImage* im = XGetImage(d, w, 0, 0, 550, 195, AllPlanes, ZPixmap)) {
                    shots.push_back({Clock::now(), drawn(im)});
                    XDestroyImage(im);
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        XCloseDisplay(d);
    }

    // The text area is white with dark text in it, and the window's own colour shows
    // below it. A window not yet drawn shows whatever was under it.
    bool drawn(XImage* im) const
    {
        auto rgb = [im](int x, int y) { return XGetPixel(im, x, y) & 0xffffff; };
        long white = 0, dark = 0, all = 0;
        for (int y = 20; y < 150; y += 2)
            for (int x = 20; x < 530; x += 2, ++all) {
                unsigned long p = rgb(x, y);
                white += p == 0xffffff;
                dark += ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) < 200;
            }
        return white > all * 8 / 10 && dark > 20 && rgb(5, 180) == background && rgb(545, 5) == background;
    }

    unsigned long background = 0;
    std::atomic<bool> done{false};
    std::thread worker;
};

// twm on this test's display, placing windows by itself.
class WindowManager {
public:
    WindowManager()
    {
        // The core font every X server has: twm gives up without its default fonts.
        std::ofstream(config) << "RandomPlacement\nUsePPosition \"on\"\nTitleFont \"fixed\"\n"
                                 "ResizeFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\n"
                                 "IconManagerFont \"fixed\"\n";
        pid = fork();
        if (pid == 0) {
            setenv("LC_ALL", "C", 1);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, STDERR_FILENO);
            execlp("twm", "twm", "-f", config.c_str(), (char*)nullptr);
            _exit(127);
        }
    }
    ~WindowManager()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    // Has it taken charge of the screen? Only one client may redirect the root's children.
    bool running(double seconds) const
    {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        do {
            Display* d = XOpenDisplay(nullptr);
            XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask);
            refused = false;
            XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent* e) {
                refused = e->error_code == BadAccess;
                return 0;
            });
            XSync(d, False);
            XSetErrorHandler(old);
            XCloseDisplay(d);
            if (refused)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < deadline);
        return false;
    }

private:
    static bool refused;
    testsupport::TempDir folder{"zorv-twm"};
    std::string config = folder.path + "/twmrc";
    pid_t pid = -1;
};
bool WindowManager::refused = false;

class Connection : public testsupport::AppFixture {};

// Connects to a silent radio as at start-up, then picks it again in the port window a
// few times. Through each one-second pause the notice must be on screen, drawn.
void notice_is_drawn_through_each_pause(int connections)
{
    PtyRadio radio(PtyRadio::Silent);
    sel_comm_port->add(radio.path().c_str());
    progstatus.serial_port = radio.path();
    QuietErrors quiet;
    NoticeWatcher watcher;
    auto through_the_pause = [] { testsupport::run_until([] { return !Fl::has_timeout(CAT_Mode_Due); }, 3); };
    ubitx_init_widgets();
    through_the_pause();
    for (int i = 1; i < connections; ++i) {
        Information_Dismiss_Button_CB(); // as at the watchdog's expiry
        testsupport::run_for(0.3);
        sel_comm_port->value(radio.path().c_str());
        sel_comm_port->do_callback();
        through_the_pause();
    }
    const std::vector<PtyRadio::Command> commands = radio.commands(size_t(connections), 1);
    watcher.stop();

    ASSERT_EQ(commands.size(), size_t(connections));
    for (int i = 0; i < connections; ++i) {
        SCOPED_TRACE("connection " + std::to_string(i + 1));
        EXPECT_EQ(commands[i].bytes, "L0000000000");
        // The pause is the second before the command; leave its edges alone.
        auto from = commands[i].steady - std::chrono::milliseconds(900);
        auto to = commands[i].steady - std::chrono::milliseconds(50);
        int looked = 0, blank = 0;
        for (const NoticeWatcher::Shot& s : watcher.shots)
            if (s.at >= from && s.at <= to) {
                ++looked;
                blank += !s.drawn;
            }
        EXPECT_GE(looked, 10) << "pictures taken during the pause";
        EXPECT_EQ(blank, 0) << "of " << looked << " pictures taken during the pause, not drawn";
    }
}

TEST_F(Connection, TheNoticeIsDrawnBeforeThePause)
{
    notice_is_drawn_through_each_pause(4);
}

TEST_F(Connection, TheNoticeIsDrawnBeforeThePauseUnderAWindowManager)
{
    WindowManager twm;
    ASSERT_TRUE(twm.running(10)) << "twm did not start";
    notice_is_drawn_through_each_pause(4);
}

// A window manager that never maps the notice (as when it keeps it minimised): the
// connection goes on all the same.
TEST_F(Connection, ANoticeThatIsNeverExposedDoesNotHoldTheConnection)
{
    std::atomic<bool> done{false}, gave_up{false};
    std::thread keeper([&] {
        Display* d = XOpenDisplay(nullptr);
        XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask);
        XSync(d, False);
        Window asked = 0;
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!done) {
            while (XPending(d)) {
                XEvent ev;
                XNextEvent(d, &ev);
                if (ev.type == MapRequest)
                    asked = ev.xmaprequest.window; // and left unmapped
            }
            if (Clock::now() > deadline && asked && !gave_up) {
                XMapWindow(d, asked); // so that a program waiting for it is not stuck for good
                XFlush(d);
                gave_up = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XCloseDisplay(d);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    Pty radio;
    progstatus.serial_port = radio.path();
    ASSERT_EQ(Init_Serial(), 0);
    Place_uBITX_Into_CAT_Mode();
    testsupport::run_until([] { return !Fl::has_timeout(CAT_Mode_Due); }, 3);
    EXPECT_EQ(radio.read_quiet(), "L0000000000");
    EXPECT_FALSE(gave_up) << "the command waited for the notice to be exposed";
    EXPECT_TRUE(infowin->shown());
    EXPECT_NE(Waiting_for_Response, 0) << "the answer is judged later";
    done = true;
    keeper.join();
}

} // namespace
