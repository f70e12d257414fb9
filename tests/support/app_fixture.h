// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application in-process, driven through its own functions and the toolkit loop: the
// windows are built once per suite, with a data folder of the suite's own, and before and
// after each test the application is back at rest: no timers, no open port, no answer,
// no watchdog, every window hidden, not ending, no saved port and "NONE" the only port listed.
#pragma once

#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "app/window_controller.h"
#include "radio/session.h"
#include "radio/ubitx_comm.h"
#include "settings/ubitx_status.h"
#include "tests/support/gui_env.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class AppFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<TempDir>("zorv-app");
        HomeDir = home->path + "/";
        session = std::make_unique<RadioSession>(platform::PortRole::Window);
        controller = std::make_unique<WindowController>(*session);
        attach_controller(*controller);
        make_windows();
        built_hidden = true;
        for (Fl_Window* w : {mainwin, infowin, colorswin, commswin})
            built_hidden = built_hidden && w && !w->shown() && !w->visible();
        Information_Display_Area->buffer(Information_Text_buffer);
    }
    static void TearDownTestSuite()
    {
        controller.reset();
        session.reset();
        home.reset();
    }

    void SetUp() override { at_rest(); }
    void TearDown() override { at_rest(); }

    static void at_rest()
    {
        Fl::remove_timeout(get_message);
        Fl::remove_timeout(CAT_Mode_Due);
        Fl::remove_timeout(Process_One_Second_Freq_Update);
        radio_session().close(); // no port, no answer
        Program_Ending = false;
        Information_Dismiss_Button_CB(); // and no notice left to hide itself later
        window_controller().reset(); // nothing under way or owed: no watchdog, no reply flag
        progstatus.serial_port = "NONE";
        sel_comm_port->clear();
        sel_comm_port->add("NONE");
        for (Fl_Window* w : {mainwin, infowin, colorswin, commswin})
            w->hide();
    }

    // What a pick in the port window does, and the loop run through the connection's pause,
    // so that the CAT-mode command has gone out.
    static void pick(const std::string& port)
    {
        sel_comm_port->value(port.c_str());
        ASSERT_STREQ(sel_comm_port->value(), port.c_str());
        sel_comm_port->do_callback();
        through_the_pause();
    }
    // The session connected to `radio` and the radio's answer read, as after a connection.
    static void answered_on(testsupport::Pty& radio)
    {
        progstatus.serial_port = radio.path();
        ASSERT_EQ(Init_Serial(), 0);
        radio_session().send_cat_mode();
        ASSERT_EQ(radio.read_quiet(), "L0000000000");
        radio.send("K");
        ASSERT_TRUE(run_until([] { return radio_session().look_for_answer(false) == Answer::Answered; }, 2));
    }
    static void through_the_pause()
    {
        ASSERT_TRUE(run_until([] { return !Fl::has_timeout(CAT_Mode_Due); }, 3)) << "the pause ends";
    }

    // The information window's text, as the user reads it.
    static std::string notice_text()
    {
        char* text = Information_Text_buffer->text();
        std::string copy = text;
        free(text);
        return copy;
    }

    static inline std::unique_ptr<TempDir> home;
    static inline std::unique_ptr<RadioSession> session;
    static inline std::unique_ptr<WindowController> controller;
    static inline bool built_hidden = false; // make_windows showed none of the four
};

} // namespace testsupport
