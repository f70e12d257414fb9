// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's state machine through its events, one table of scenarios: at each step what
// happens to the radio, the event fed, the state it leaves, what the machine still owes, what
// the radio received and what the user sees. The radio is the far end of a pseudo-terminal
// under a name of its own, so that unplugging and plugging in again swap the line behind it.
#include <gtest/gtest.h>

#include "cli/auto_set.h"

#include <FL/Fl.H>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "app/window_controller.h"
#include "radio/ubitx_comm.h"
#include "settings/ubitx_status.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fake_adjtimex.h"
#include "tests/support/pty.h"
#include "tests/support/sysfs_fixture.h"
#include "tests/support/temp_dir.h"

using testsupport::Pty;
using State = WindowController::State;
using Event = WindowController::Event;

namespace {

// What happens to the radio before the event.
enum class World {
    Nothing,
    Answers,      // the radio sends a byte
    AnswerTimePasses, // ANSWER_MS pass with the loop not running
    Unplugged,    // the line hangs up and the port's name goes
    Replugged,    // another line under the same name
    ClockSynchronised,
};

enum class Owed { Nothing, Press, PlugInSet };

// The windows in view after the event (1 shown, 0 not, ANY not looked at: a notice that hides
// itself may have gone), and a piece of the notice ("" for none looked at).
constexpr int ANY = -1;
struct Shown {
    int main, notice, ports;
    const char* says;
};

struct Step {
    World world;
    State from;
    Event event;
    State next;
    Owed owed;
    const char* sent; // what the radio received, as a regular expression
    Shown shown;
};

struct Scenario {
    const char* what;
    bool pick;         // the port is picked in the port window first (else "NONE" stays)
    bool plug_in_set;  // the adapter is one of the plug-in set's
    bool synchronised; // the system clock, at the start
    std::vector<Step> steps;
};

constexpr const char* NOTHING = "";
constexpr const char* CAT = "L0000000000";
constexpr const char* CLOCK = "T[0-9]{10}";

const Shown NOTICE_ONLY{0, 1, 0, ""};
const Shown MAIN_ONLY{1, 0, 0, ""};
const Shown MAIN_AND_PORTS{1, 0, 1, ""};

const Scenario scenarios[] = {
    {"no port chosen",
     false,
     false,
     true,
     {
         {World::Nothing, State::NoPort, Event::Press, State::NoPort, Owed::Nothing, NOTHING, {0, 0, 1, ""}},
         {World::Nothing, State::NoPort, Event::Tick, State::NoPort, Owed::Nothing, NOTHING, {0, 0, 1, ""}},
     }},
    {"a radio that answers, then a press",
     true,
     false,
     true,
     {
         {World::Nothing, State::Connecting, Event::PauseOver, State::WaitingForAnswer, Owed::Nothing, CAT, NOTICE_ONLY},
         {World::Answers, State::WaitingForAnswer, Event::ReplyPoll, State::Answered, Owed::Nothing, NOTHING, MAIN_ONLY},
         {World::Nothing, State::Answered, Event::Press, State::Answered, Owed::Nothing, CLOCK,
          {1, 1, 0, "Radio clock set to "}},
     }},
    {"a press on a silent radio",
     true,
     false,
     true,
     {
         {World::Nothing, State::Connecting, Event::PauseOver, State::WaitingForAnswer, Owed::Nothing, CAT, NOTICE_ONLY},
         {World::AnswerTimePasses, State::WaitingForAnswer, Event::ReplyPoll, State::Silent, Owed::Nothing, NOTHING,
          MAIN_AND_PORTS},
         // Asked again; the press waits for the answer, the window goes on.
         {World::Nothing, State::Silent, Event::Press, State::WaitingForAnswer, Owed::Press, CAT, MAIN_AND_PORTS},
         {World::Nothing, State::WaitingForAnswer, Event::Press, State::WaitingForAnswer, Owed::Press, NOTHING,
          MAIN_AND_PORTS},
         // Still silent: the clock command goes out, and the notice says it may not have been set.
         {World::AnswerTimePasses, State::WaitingForAnswer, Event::ReplyPoll, State::Silent, Owed::Nothing, CLOCK,
          {1, 1, 1, "may not be set"}},
     }},
    {"a replug during a press",
     true,
     false,
     true,
     {
         {World::Nothing, State::Connecting, Event::PauseOver, State::WaitingForAnswer, Owed::Nothing, CAT, NOTICE_ONLY},
         {World::AnswerTimePasses, State::WaitingForAnswer, Event::ReplyPoll, State::Silent, Owed::Nothing, NOTHING,
          MAIN_AND_PORTS},
         {World::Nothing, State::Silent, Event::Press, State::WaitingForAnswer, Owed::Press, CAT, MAIN_AND_PORTS},
         // Unplugged while the press waits: it ends, never reported set, and says why.
         {World::Unplugged, State::WaitingForAnswer, Event::ReplyPoll, State::PortAway, Owed::Nothing, NOTHING,
          {1, 1, 1, "went away"}},
         // Plugged in again: the window connects by itself, with no connecting notice.
         {World::Replugged, State::PortAway, Event::PortBack, State::Connecting, Owed::Nothing, NOTHING,
          {1, 1, 1, "went away"}},
         {World::Nothing, State::Connecting, Event::PauseOver, State::WaitingForAnswer, Owed::Nothing, CAT,
          {1, 1, 1, ""}},
         {World::Answers, State::WaitingForAnswer, Event::ReplyPoll, State::Answered, Owed::Nothing, NOTHING,
          {1, 1, 1, ""}},
         {World::Nothing, State::Answered, Event::Press, State::Answered, Owed::Nothing, CLOCK,
          {1, 1, 1, "Radio clock set to "}},
     }},
    {"a press while the port is away",
     true,
     false,
     true,
     {
         {World::Nothing, State::Connecting, Event::PauseOver, State::WaitingForAnswer, Owed::Nothing, CAT, NOTICE_ONLY},
         {World::Answers, State::WaitingForAnswer, Event::ReplyPoll, State::Answered, Owed::Nothing, NOTHING, MAIN_ONLY},
         {World::Unplugged, State::Answered, Event::Tick, State::PortAway, Owed::Nothing, NOTHING, MAIN_AND_PORTS},
         // Tried afresh and missing: said at once, nothing owed; the attempt is judged as any other.
         {World::Nothing, State::PortAway, Event::Press, State::Connecting, Owed::Nothing, NOTHING,
          {1, 1, 1, "ttyUSB1"}},
         {World::Nothing, State::Connecting, Event::PauseOver, State::WaitingForAnswer, Owed::Nothing, NOTHING,
          {1, 1, 1, "ttyUSB1"}},
         {World::Nothing, State::WaitingForAnswer, Event::ReplyPoll, State::PortAway, Owed::Nothing, NOTHING,
          {1, 1, 1, "ttyUSB1"}},
     }},
    {"a plug-in set that falls due while the port is away",
     true,
     true,
     true,
     {
         {World::Nothing, State::Connecting, Event::PauseOver, State::WaitingForAnswer, Owed::Nothing, CAT, NOTICE_ONLY},
         // The plug-in set's radio is set as soon as it answers.
         {World::Answers, State::WaitingForAnswer, Event::ReplyPoll, State::Answered, Owed::Nothing, CLOCK,
          {1, 1, 0, "Radio clock set to "}},
         {World::Unplugged, State::Answered, Event::Tick, State::PortAway, Owed::Nothing, NOTHING,
          {1, ANY, 1, ""}},
         // Chosen from the menu while away: nothing to set, and nothing left owed for good.
         {World::Nothing, State::PortAway, Event::PlugInSetChosen, State::PortAway, Owed::Nothing, NOTHING,
          {1, ANY, 1, ""}},
         // Back: the tick connects again, and the radio that answers is set.
         {World::Replugged, State::PortAway, Event::Tick, State::Connecting, Owed::Nothing, NOTHING,
          {1, ANY, 1, ""}},
         {World::Nothing, State::Connecting, Event::PauseOver, State::WaitingForAnswer, Owed::Nothing, CAT,
          {1, ANY, 1, ""}},
         {World::Answers, State::WaitingForAnswer, Event::ReplyPoll, State::Answered, Owed::Nothing, CLOCK,
          {1, 1, 1, "Radio clock set to "}},
     }},
    {"a plug-in set that waits for a synchronised clock",
     true,
     true,
     false,
     {
         {World::Nothing, State::Connecting, Event::PauseOver, State::WaitingForAnswer, Owed::Nothing, CAT, NOTICE_ONLY},
         {World::Answers, State::WaitingForAnswer, Event::ReplyPoll, State::Answered, Owed::PlugInSet, NOTHING,
          MAIN_ONLY},
         {World::Nothing, State::Answered, Event::Tick, State::Answered, Owed::PlugInSet, NOTHING, MAIN_ONLY},
         {World::ClockSynchronised, State::Answered, Event::Tick, State::Answered, Owed::Nothing, CLOCK,
          {1, 1, 0, "Radio clock set to "}},
     }},
};

void PrintTo(const Scenario& sc, std::ostream* os)
{
    *os << sc.what;
}

const char* name(State s)
{
    switch (s) {
    case State::NoPort: return "NoPort";
    case State::Connecting: return "Connecting";
    case State::WaitingForAnswer: return "WaitingForAnswer";
    case State::Answered: return "Answered";
    case State::Silent: return "Silent";
    case State::PortAway: return "PortAway";
    }
    return "?";
}

Owed owed(const WindowController& c)
{
    return c.press_waiting() ? Owed::Press : c.set_due() ? Owed::PlugInSet : Owed::Nothing;
}

class Machine : public testsupport::AppFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(Machine, EachEventLeavesTheStateTheTableGives)
{
    {
        const Scenario& sc = GetParam();
        testsupport::script_kernel_clock(sc.synchronised ? testsupport::SYNCHRONISED : testsupport::UNSYNCHRONISED);
        testsupport::TempDir folder("zorv-dev");
        const std::string dev = folder.path, sys = dev + "/.sys", udev = dev + "/.udev", port = dev + "/ttyUSB1";
        testsupport::SysfsFixture tree(sys);
        std::vector<std::pair<std::string, std::string>> props = {{"ID_SERIAL_SHORT", "A50285BI"}};
        if (sc.plug_in_set)
            props.push_back({"SYSTEMD_WANTS", "zorvsetime-set-time@ttyUSB1.service"});
        tree.udev_record(udev, "ttyUSB1", props, {});
        auto radio = std::make_unique<Pty>();
        ASSERT_EQ(symlink(radio->path().c_str(), port.c_str()), 0);
        init_port_combos(dev, sys, udev);

        WindowController& machine = window_controller();
        ASSERT_EQ(machine.state(), State::NoPort);
        if (sc.pick) {
            // The pick in the port window: the connecting notice, and the pause's timer.
            sel_comm_port->value(port.c_str());
            sel_comm_port->do_callback();
            ASSERT_EQ(machine.state(), State::Connecting);
        }

        int n = 0;
        for (const Step& step : sc.steps) {
            SCOPED_TRACE("step " + std::to_string(++n) + ", from " + name(step.from));
            ASSERT_EQ(machine.state(), step.from);
            switch (step.world) {
            case World::Nothing: break;
            case World::Answers: radio->send("K"); break;
            case World::AnswerTimePasses:
                std::this_thread::sleep_for(std::chrono::milliseconds(ANSWER_MS + 50));
                break;
            case World::Unplugged:
                radio->hang_up();
                std::filesystem::remove(port);
                break;
            case World::Replugged:
                radio = std::make_unique<Pty>();
                ASSERT_EQ(symlink(radio->path().c_str(), port.c_str()), 0);
                // A port that comes back is opened again at most once a second.
                std::this_thread::sleep_for(std::chrono::milliseconds(RECONNECT_MS));
                break;
            case World::ClockSynchronised: testsupport::script_kernel_clock(testsupport::SYNCHRONISED); break;
            }
            // The event as its timer or callback brings it, that timer taken out so that it
            // does not come twice.
            if (step.event == Event::PauseOver)
                Fl::remove_timeout(CAT_Mode_Due);
            if (step.event == Event::ReplyPoll)
                Fl::remove_timeout(get_message);
            machine.handle(step.event);
            Fl::wait(0.05);

            EXPECT_EQ(name(machine.state()), std::string(name(step.next)));
            EXPECT_EQ(int(owed(machine)), int(step.owed));
            EXPECT_EQ(Waiting_for_Response != 0,
                      step.next == State::Connecting || step.next == State::WaitingForAnswer);
            EXPECT_EQ(bytes_read != 0, step.next == State::Answered);
            const std::string sent = radio->read_quiet(100);
            EXPECT_TRUE(std::regex_match(sent, std::regex(step.sent))) << "sent " << sent;
            auto shown = [](Fl_Window* w, int expected) { return expected == ANY || (w->visible() != 0) == (expected != 0); };
            EXPECT_TRUE(shown(mainwin, step.shown.main)) << "main window";
            EXPECT_TRUE(shown(infowin, step.shown.notice)) << "information window";
            EXPECT_TRUE(shown(commswin, step.shown.ports)) << "port window";
            if (*step.shown.says) {
                EXPECT_NE(notice_text().find(step.shown.says), std::string::npos) << notice_text();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Machine, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
