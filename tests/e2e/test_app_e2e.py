# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""End-to-end: the real program against the simulated radio, used through its windows.
The program runs with a private /dev where the radio's port is its only serial port."""
import os
import re
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
import xdo  # noqa: E402
from harness import (CLOCK, DATA_FOLDER, DISMISS, INFO_TITLE, MAIN_TITLE, PORT_ARROW, PORTS_TITLE,  # noqa: E402
                     RADIO_PORT, RADIO_PORT_NAME, SET_TIME, VERSION, App, Home, Radio, assert_on_the_second,
                     port_state, run_tests, start_early_in_a_second, stop_and_continue, wait_until)


class AppTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.radio = None
        self.app = None

    def tearDown(self):
        if self.app:
            self.app.kill()
        if self.radio:
            self.radio.close()
        self.home.remove()

    def start(self, *radio_args):
        self.radio = Radio(*radio_args)
        self.home.save_port(RADIO_PORT)
        self.app = self.start_app()

    def start_app(self):
        return App(self.home.path, ports={RADIO_PORT_NAME: self.radio.path})

    def test_answering_radio_then_close_and_start_again(self):
        self.start()
        main = xdo.find_window(MAIN_TITLE, 15)
        self.assertFalse(xdo.titled(INFO_TITLE), "the connecting notice is gone")
        time.sleep(1.0)
        self.assertFalse(xdo.titled(PORTS_TITLE), "an answering radio needs no port window")
        self.assertEqual([e["bytes"] for e in self.radio.seen()], ["L0000000000"])

        # The clock moves on.
        before = xdo.pixels(main, *CLOCK)
        self.assertTrue(wait_until(lambda: xdo.pixels(main, *CLOCK) != before, 3, step=0.2))

        xdo.close_window(main)
        self.assertEqual(self.app.wait(10), 0)
        self.assertEqual(self.home.entries(), {"version": VERSION, "serial_port": RADIO_PORT})

        # The next start uses the saved port.
        self.app = self.start_app()
        xdo.find_window(MAIN_TITLE, 15)
        self.assertTrue(self.radio.wait_for("cat", 2))
        self.assertFalse(xdo.titled(PORTS_TITLE))

    def test_set_time_sends_the_second_that_just_began(self):
        self.start()
        main = xdo.find_window(MAIN_TITLE, 15)
        for press in range(2):
            xdo.click(main, *SET_TIME)
            self.assertTrue(self.radio.wait_for("set_clock", press + 1, 5))
        for ev in self.radio.seen("set_clock"):
            assert_on_the_second(ev)
        self.assertFalse(self.radio.seen("unknown"))
        xdo.close_window(main)
        self.assertEqual(self.app.wait(10), 0)

    def test_silent_radio_opens_the_port_window_and_none_reconnects(self):
        self.start("--silent")
        xdo.find_window(MAIN_TITLE, 15)
        ports = xdo.find_window(PORTS_TITLE, 5)  # shown with the main window: no answer

        # Pick "NONE", the last entry of the list, with the mouse.
        shown = xdo.visible_windows()
        xdo.click(ports, *PORT_ARROW)
        popup = xdo.wait_for(lambda: next(iter(xdo.visible_windows() - shown), None), 5, "the list to open")
        xdo.wait_drawn(popup)
        _, height = xdo.size(popup)
        xdo.click(popup, 30, height - 8)

        xdo.find_window(INFO_TITLE, 5)  # the connecting notice shows again
        self.assertTrue(wait_until(lambda: not xdo.titled(PORTS_TITLE), 5))
        xdo.find_window(PORTS_TITLE, 10)  # and the port window comes back at expiry
        self.assertEqual(len(self.radio.seen("cat")), 1, "nothing more is sent to the released port")

        # Closing the main window saves; the program runs on while the port window shows.
        xdo.close_window(xdo.find_window(MAIN_TITLE, 5))
        self.assertTrue(wait_until(lambda: self.home.entries().get("serial_port") == "NONE", 5))
        time.sleep(0.5)
        self.assertTrue(self.app.running())
        xdo.close_window(xdo.find_window(PORTS_TITLE, 5))
        self.assertEqual(self.app.wait(10), 0)

    def test_radio_unplugged_while_running(self):
        self.start()
        main = xdo.find_window(MAIN_TITLE, 15)
        self.radio.unplug()
        for _ in range(2):
            xdo.click(main, *SET_TIME)
            time.sleep(1.5)
            self.assertTrue(self.app.running())
        # Still responsive: it closes as usual.
        xdo.close_window(main)
        self.assertEqual(self.app.wait(10), 0)

    def test_dismissing_the_notice_before_the_main_window_ends_without_saving(self):
        self.start()
        info = xdo.find_window(INFO_TITLE, 10)
        with open(self.home.prefs) as f:
            saved = f.read()
        xdo.click(info, *DISMISS)
        self.assertEqual(self.app.wait(10), 0)
        self.assertFalse(xdo.titled(MAIN_TITLE))
        with open(self.home.prefs) as f:
            self.assertEqual(f.read(), saved)

    def test_no_data_folder_possible(self):
        before = xdo.visible_windows()
        blocker = os.path.join(self.home.path, "plain-file")
        with open(blocker, "w") as f:
            f.write("x")
        taken = os.path.join(self.home.path, "taken")
        os.makedirs(taken)
        with open(os.path.join(taken, DATA_FOLDER), "w") as f:
            f.write("not a folder")
        cases = {"HOME unset": None, "HOME empty": "", "HOME missing": "/nonexistent/home",
                 "HOME is a file": blocker, "data folder name taken by a file": taken}
        for what, home in cases.items():
            app = App(self.home.path, env_home=home, capture_errors=True)
            self.assertEqual(app.wait(10), 1, what)
            self.assertEqual(xdo.visible_windows(), before, what)
            # One line saying why, as the command line says its failures.
            self.assertRegex(app.errors(), r"\Azorvsetime: [^\n]*%s[^\n]*\.\n\Z" % re.escape(DATA_FOLDER), what)

    def test_set_time_stopped_in_its_wait_sends_the_next_second_instead(self):
        self.start()
        main = xdo.find_window(MAIN_TITLE, 15)
        self.assertTrue(self.radio.wait_for("cat", 1, 5))
        time.sleep(1.5)  # the connection's own waits are over
        second = start_early_in_a_second()
        xdo.click(main, *SET_TIME)  # waits for the next second
        stop_and_continue(self.app.proc, second, [(0.5, 1.8)])
        self.assertTrue(self.radio.wait_for("set_clock", 1, 5))
        sent = self.radio.seen("set_clock")[0]
        self.assertEqual(sent["seconds"], second + 2, "not the second it woke late in: %s" % sent)
        assert_on_the_second(sent)
        xdo.close_window(main)
        self.assertEqual(self.app.wait(10), 0)

    def test_a_terminating_signal_gives_the_port_back(self):
        # A desktop logging out ends the program with SIGTERM or SIGHUP.
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(sig.name):
                self.radio = Radio()
                self.home.save_port(RADIO_PORT)
                before = port_state(self.radio.path)
                self.app = self.start_app()
                try:
                    self.check_the_port_is_given_back(sig, before)
                finally:
                    self.app.kill()
                    self.radio.close()
                    self.radio = None

    def check_the_port_is_given_back(self, sig, before):
        xdo.find_window(MAIN_TITLE, 15)
        self.assertTrue(self.radio.wait_for("cat", 1, 5))
        self.assertNotEqual(port_state(self.radio.path), before, "the program holds the port")
        with open(self.home.prefs) as f:
            saved = f.read()
        self.app.proc.send_signal(sig)
        self.assertEqual(self.app.wait(5), 128 + sig)
        self.assertEqual(port_state(self.radio.path), before, "the port is as it was")
        with open(self.home.prefs) as f:
            self.assertEqual(f.read(), saved, "the settings are left alone")

if __name__ == "__main__":
    run_tests(needs_sandbox=True)
