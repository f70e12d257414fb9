// The connection sequence in time: the connecting notice during its one-second pause,
// and the watchdog's verdict when the tick falls due inside that pause. The radio is the
// far end of a pseudo-terminal that the test holds.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include "app/ubitx_comm.h"
#include "app/ubitx_main.h"
#include "app/ubitx_status.h"
#include "app/ubitx_ui.h"
#include "tests/support/gui_env.h"
#include "tests/support/pty.h"

using testsupport::Pty;
using testsupport::run_until;

namespace {

class Connection : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char dir[] = "/tmp/zorv-conn-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        HomeDir = std::string(dir) + "/";
        mainwin = make_main_dialog();
        infowin = make_info_dialog();
        colorswin = make_colors_dialog();
        commswin = make_comms_dialog();
        Information_Display_Area->buffer(Information_Text_buffer);
    }

    void SetUp() override
    {
        Fl::remove_timeout(get_message);
        Fl::remove_timeout(Process_One_Second_Freq_Update);
        Close_Serial();
        bytes_read = 0;
        Waiting_for_Response = 0;
        sel_comm_port->clear();
        sel_comm_port->add("NONE");
    }

    void TearDown() override
    {
        Fl::remove_timeout(get_message);
        Fl::remove_timeout(Process_One_Second_Freq_Update);
        Close_Serial();
        for (Fl_Window* w : {mainwin, infowin, colorswin, commswin})
            w->hide();
    }

    // What a pick in the port window does.
    static void pick(const std::string& port)
    {
        sel_comm_port->value(port.c_str());
        ASSERT_STREQ(sel_comm_port->value(), port.c_str());
        sel_comm_port->do_callback();
    }
};

// The tick falls due in the last tenth of the notice's pause: it runs as soon as the
// CAT-mode command is out and counts as the first of the two. The toolkit carries that
// tick's lateness over to the reply poll armed next, so the next tick (the expiry)
// comes just before the poll's first look. An answer waiting in the line by then must
// still count.
TEST_F(Connection, TheWatchdogJudgesOnlyAfterLookingAtTheLine)
{
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answering radio" : "silent radio");
        SetUp();
        Pty radio;
        sel_comm_port->add(radio.path().c_str());
        mainwin->show();
        commswin->show(); // the port window from an earlier silent attempt

        // Runs inside the notice's first event wait, once the port is open and cleared.
        static Pty* line;
        static bool answer;
        line = &radio;
        answer = answers;
        Fl::add_timeout(0.0, [](void*) {
            if (answer)
                line->send("K");
            Fl::add_timeout(0.99, Process_One_Second_Freq_Update);
        });
        pick(radio.path());
        ASSERT_EQ(Waiting_for_Response, 1) << "the tick ran right after the pause";
        ASSERT_EQ(bytes_read, 0) << "the reply poll has not looked yet";

        ASSERT_TRUE(run_until([] { return Waiting_for_Response == 0; }, 3));
        EXPECT_EQ(radio.read_quiet(), "L0000000000");
        EXPECT_EQ(bytes_read != 0, answers);
        EXPECT_EQ(commswin->visible() != 0, !answers);
        EXPECT_TRUE(mainwin->visible());
        EXPECT_FALSE(infowin->visible());
        TearDown();
    }
}

} // namespace
