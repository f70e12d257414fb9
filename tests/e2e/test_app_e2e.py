# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""End-to-end: the real program against the simulated radio, used through its windows.
The program runs with a private /dev where the radio's port is its only serial port."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
import xdo  # noqa: E402
from harness import (BIN, CLOCK, CLOSE_PORTS, DATA_FOLDER, DISMISS, EXPLANATION, FAILURE_TITLE,  # noqa: E402
                     INFO_TITLE, MAIN_TITLE, NOTICE, NOTICE_HIDE, PORT_ARROW, PORTS_TITLE, RADIO_PORT,
                     RADIO_PORT_NAME, SET_TIME, SETTINGS_HEADER, SOURCE, VERSION, App, Home, Radio, WindowManager,
                     assert_on_the_second, kernel_clock_env, port_state, run_tests, sandbox_problem,
                     start_early_in_a_second,
                     stop_and_continue,
                     usb_sysfs, wait_until)

# What the notice adds to the time set when this computer's clock is not synchronised.
UNSYNCHRONISED = (", but this computer's clock is not synchronised: the radio may have copied a wrong time; "
                  "set it again once a time service has synchronised this clock.")


def through_the_menu(open_it, *keys):
    """Opens the main window's pop-up menu with open_it, waits until it is mapped (it takes the
    keyboard then), and picks an item with the keys."""
    before = xdo.visible_windows()
    open_it()
    wait_until(lambda: xdo.visible_windows() - before, 10)
    time.sleep(0.1)
    xdo.key(*keys)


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

    def start(self, *radio_args, **app_args):
        self.radio = Radio(*radio_args)
        self.home.save_port(RADIO_PORT)
        self.app = self.start_app(**app_args)

    def start_app(self, **app_args):
        return App(self.home.path, ports={RADIO_PORT_NAME: self.radio.path}, **app_args)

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
        silent = (f"The radio did not answer on {RADIO_PORT} within 2 seconds: check that it is switched on and "
                  "that the USB cable carries data.")
        expected = self.explanation_picture(silent)
        self.assertTrue(wait_until(lambda: xdo.pixels(ports, *EXPLANATION) == expected, 5, step=0.2),
                        "the port window says the radio did not answer, and where")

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

        # Closing the main window saves and ends the program, the port window showing or not.
        xdo.close_window(xdo.find_window(MAIN_TITLE, 5))
        self.assertEqual(self.app.wait(10), 0)
        self.assertEqual(self.home.entries().get("serial_port"), "NONE")

    def test_a_hang_up_after_connecting_is_shown_and_stays(self):
        self.start()
        main = xdo.find_window(MAIN_TITLE, 15)
        time.sleep(1.0)
        self.assertFalse(xdo.titled(PORTS_TITLE), "the radio answered")
        self.radio.unplug()
        # Seen without a press: the port window opens, saying why, and stays.
        ports = xdo.find_window(PORTS_TITLE, 5)
        gone = f"{RADIO_PORT} went away: check the radio's USB cable, then try again."
        expected = self.explanation_picture(gone)
        self.assertTrue(wait_until(lambda: xdo.pixels(ports, *EXPLANATION) == expected, 5, step=0.2),
                        "the port window says the port went away")
        xdo.click(ports, *CLOSE_PORTS)
        self.assertTrue(wait_until(lambda: not xdo.titled(PORTS_TITLE), 5))
        # A press tries the port again, at once, and says how things are now in a notice that stays.
        xdo.click(main, *SET_TIME)
        info = xdo.find_window(INFO_TITLE, 5)
        xdo.wait_drawn(info)
        picture = xdo.pixels(info, *NOTICE)
        time.sleep(NOTICE_HIDE + 0.5)
        self.assertTrue(xdo.titled(INFO_TITLE), "a failure stays until the user closes it")
        missing = f"{RADIO_PORT} is not there: plug in the radio's USB cable, or choose another port."
        self.assertTrue(picture == self.notice_picture(missing), f"the notice does not say {missing!r}")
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
        blocker = os.path.join(self.home.path, "plain-file")
        with open(blocker, "w") as f:
            f.write("x")
        taken = os.path.join(self.home.path, "taken")
        os.makedirs(taken)
        with open(os.path.join(taken, DATA_FOLDER), "w") as f:
            f.write("not a folder")
        missing = os.path.join(self.home.path, "missing", "home")
        cases = {"HOME unset": None, "HOME empty": "", "HOME missing": missing,
                 "HOME is a file": blocker, "data folder name taken by a file": taken}
        for what, home in cases.items():
            with self.subTest(what):
                app = App(self.home.path, env_home=home, capture_errors=True)
                try:
                    # Said in a window, which waits for the user, and nothing else is shown.
                    message = xdo.find_window(FAILURE_TITLE, 10)
                    self.assertFalse(xdo.titled(MAIN_TITLE) or xdo.titled(INFO_TITLE))
                    time.sleep(0.5)
                    self.assertTrue(app.running())
                    xdo.close_window(message)
                    self.assertEqual(app.wait(10), 1)
                finally:
                    app.kill()
                # And in one line, as the command line says its failures.
                self.assertRegex(app.errors(), r"\Azorvsetime: [^\n]*%s[^\n]*\.\n\Z" % re.escape(DATA_FOLDER))
                if home == taken:
                    self.assertIn(f"{os.path.join(taken, DATA_FOLDER)} is a plain file, not a folder", app.errors(),
                                  "said as what it is, not as a home-folder problem")
        self.assertFalse(os.path.exists(os.path.dirname(missing)), "nothing was made for the missing home")

    def test_a_damaged_settings_file_is_said(self):
        # A group line the toolkit's reader would crash on: set aside, and said where the user looks.
        os.makedirs(self.home.data, exist_ok=True)
        with open(self.home.prefs, "w") as f:
            f.write(SETTINGS_HEADER + "[serial]\nserial_port:/dev/ttyUSB0\n")
        self.app = App(self.home.path)
        ports = xdo.find_window(PORTS_TITLE, 15)
        kept = self.home.prefs + ".bad"
        said = (f"The settings file was damaged, so it is kept as {kept} and no port is chosen: pick the radio's "
                "port from the list.")
        expected = self.explanation_picture(said)
        self.assertTrue(wait_until(lambda: xdo.pixels(ports, *EXPLANATION) == expected, 5, step=0.2),
                        f"the port window does not say {said!r}")
        self.assertTrue(os.path.exists(kept))

    def test_no_display_says_where_the_command_line_is(self):
        app = App(self.home.path, capture_errors=True, environ={"DISPLAY": None})
        self.assertEqual(app.wait(10), 1)
        self.assertRegex(app.errors(), r"\Azorvsetime: [^\n]*zorvsetime --set-time[^\n]*zorvsetime --help[^\n]*\n\Z")
        self.assertFalse(os.path.exists(self.home.data), "it stopped before anything else")

    def test_a_save_that_fails_at_close_is_shown(self):
        self.radio = Radio()
        self.home.save_port(RADIO_PORT)
        self.app = self.start_app(capture_errors=True)
        main = xdo.find_window(MAIN_TITLE, 15)
        # The settings folder is gone, and a file is in its way.
        os.rename(self.home.data, self.home.data + ".moved")
        with open(self.home.data, "w") as f:
            f.write("in the way")
        xdo.close_window(main)
        message = xdo.find_window(FAILURE_TITLE, 10)
        time.sleep(0.5)
        self.assertTrue(self.app.running(), "the window waits for the user")
        xdo.close_window(message)
        self.assertEqual(self.app.wait(10), 0)
        self.assertRegex(self.app.errors(), r"\Azorvsetime: the settings could not be saved in [^\n]*\n\Z")

    def notice_picture(self, text):
        """The notice's text area as the program's own information window shows `text`."""
        return xdo.reference_picture([os.path.join(BIN, "notice_text"), text], INFO_TITLE, NOTICE)

    def explanation_picture(self, text):
        """The line below the port list as the program's own port window shows `text`."""
        return xdo.reference_picture([os.path.join(BIN, "port_window_text"), text], PORTS_TITLE, EXPLANATION)

    def test_set_time_is_answered_in_a_notice(self):
        # The kernel's clock state, what the notice adds to the time set, whether it stays.
        cases = [("synchronised", "", False), ("unsynchronised", UNSYNCHRONISED, True)]
        for clock, more, stays in cases:
            with self.subTest(clock):
                self.start(clock=clock)
                try:
                    main = xdo.find_window(MAIN_TITLE, 15)
                    self.assertTrue(wait_until(lambda: not xdo.titled(INFO_TITLE), 5), "the connecting notice is gone")
                    xdo.click(main, *SET_TIME)
                    info = xdo.find_window(INFO_TITLE, 5)
                    shown = time.monotonic()
                    xdo.wait_drawn(info)
                    picture = xdo.pixels(info, *NOTICE)
                    self.assertTrue(self.radio.wait_for("set_clock", 1, 5))
                    gone = wait_until(lambda: not xdo.titled(INFO_TITLE), NOTICE_HIDE + 1.5, step=0.1)
                    self.assertEqual(gone, not stays)
                    if gone:
                        self.assertGreater(time.monotonic() - shown, NOTICE_HIDE - 0.5, "long enough to be read")
                    second = self.radio.seen("set_clock")[0]["seconds"]
                    when = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(second))
                    expected = "Radio clock set to %s UTC%s" % (when, more)
                    self.assertTrue(picture == self.notice_picture(expected), f"the notice does not say {expected!r}")
                finally:  # a failed case leaves no program for the next to find
                    self.app.kill()
                    self.radio.close()

    def test_the_port_window_comes_back(self):

        self.radio = Radio()  # there, but not chosen
        self.home.save_port("NONE")
        # Before the program starts: its own port window, shown at start, is then no candidate
        # for the reference's new window.
        pick = self.explanation_picture("Pick the radio's port from the list.")
        self.app = self.start_app()
        main = xdo.find_window(MAIN_TITLE, 15)
        ways = {"at start: no port chosen": None,
                "Set Time without a port": lambda: xdo.click(main, *SET_TIME),
                # The menu's first item, "Choose port…", picked from the keyboard.
                "a right-click on the main window, then its menu": lambda: through_the_menu(
                    lambda: xdo.xdotool("mousemove", "--window", main, 200, 14, "click", "3"), "Down", "Return"),
                "Shift+F10, then its menu": lambda: through_the_menu(
                    lambda: (xdo.focus(main), xdo.key("shift+F10")), "Down", "Return"),
                "the Menu key, then its menu": lambda: through_the_menu(
                    lambda: (xdo.focus(main), xdo.key("Menu")), "Down", "Return"),
                "P": lambda: (xdo.focus(main), xdo.key("p"))}
        for what, way in ways.items():
            with self.subTest(what):
                if way:
                    way()
                ports = xdo.find_window(PORTS_TITLE, 5)
                xdo.wait_drawn(ports)
                self.assertTrue(wait_until(lambda: xdo.pixels(ports, *EXPLANATION) == pick, 5, step=0.2),
                                "the line says to pick the radio's port")
                xdo.click(ports, *CLOSE_PORTS)
                self.assertTrue(wait_until(lambda: not xdo.titled(PORTS_TITLE), 5))
        self.assertFalse(self.radio.seen(), "nothing reached the radio")
        self.assertFalse(xdo.titled(INFO_TITLE), "nothing else was said")

    def test_the_menus_plug_in_item_asks_pkexec_for_what_the_rule_file_lacks(self):
        rules = "/etc/udev/rules.d"
        if not os.path.isdir(rules):
            self.skipTest(rules + " is not on this machine, so no test folder can stand in for it")
        work = tempfile.mkdtemp(prefix="zorv-menu-e2e-")
        self.addCleanup(shutil.rmtree, work, True)
        sysfs, own_rules, bin_dir = (os.path.join(work, d) for d in ("sys", "rules", "bin"))
        usb_sysfs(sysfs)  # the radio's CH340 as ttyUSB0, with a serial number to match
        with open(os.path.join(sysfs, "devices/pci0000:00/0000:00:14.0/usb1/1-1/serial"), "w") as f:
            f.write("ZORV1\n")
        os.makedirs(own_rules)
        os.makedirs(bin_dir)
        problem = sandbox_problem(folders={own_rules: rules})
        if problem:  # a chroot whose rules folder is no mount: binding over it could show outside
            self.skipTest(problem)
        # The stand-in pkexec records its arguments and agrees.
        asked = os.path.join(work, "asked")
        with open(os.path.join(bin_dir, "pkexec"), "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\necho 'Rule written.'\n" % asked)
        os.chmod(os.path.join(bin_dir, "pkexec"), 0o755)
        line = ('ACTION!="remove", SUBSYSTEM=="tty", ENV{ID_VENDOR_ID}=="1a86", ENV{ID_MODEL_ID}=="7523", '
                'ENV{ID_SERIAL_SHORT}=="ZORV1", ENV{ID_MM_DEVICE_IGNORE}="1", TAG+="systemd", '
                'ENV{SYSTEMD_WANTS}+="zorvsetime-set-time@%k.service"\n')
        self.radio = Radio()
        self.home.save_port(RADIO_PORT)
        self.app = App(self.home.path, ports={RADIO_PORT_NAME: self.radio.path}, sysfs=sysfs,
                       folders={own_rules: rules}, environ={"PATH": bin_dir + ":" + os.environ["PATH"]},
                       clock="synchronised")
        main = xdo.find_window(MAIN_TITLE, 15)
        time.sleep(1.5)  # connected: the connecting notice is gone

        def pick_the_plug_in_item():
            through_the_menu(lambda: (xdo.focus(main), xdo.key("shift+F10")), "Down", "Down", "Return")

        # Not chosen: ticking it asks for on, and the window sets the radio it holds; chosen (a
        # rule recorded for this adapter): off.
        for rule, action in (("", "on"), (line, "off")):
            with self.subTest(action):
                with open(os.path.join(own_rules, "70-zorvsetime.rules"), "w") as f:
                    f.write(rule)
                if os.path.exists(asked):
                    os.remove(asked)
                pick_the_plug_in_item()
                self.assertTrue(wait_until(lambda: os.path.exists(asked), 10), "pkexec was never run")
                time.sleep(0.3)
                with open(asked) as f:
                    args = f.read().split("\n")[:-1]
                self.assertEqual(args[1:], ["--auto-set", action, "--port", RADIO_PORT])
                self.assertTrue(os.path.samefile(args[0], os.path.join(BIN, "zorvsetime")), args[0])
                if action == "on":  # the window holds the port, so the radio is the window's to set
                    self.assertTrue(self.radio.wait_for("set_clock", 1, 10), "the window set the radio")
        self.assertTrue(self.app.running(), "the window lives on")

    def test_set_time_beside_the_window_sets_the_radio_or_says_it_did_not(self):
        """An explicit --set-time while the window holds the port of an adapter chosen for the
        plug-in set (udev's record asks for the service): the radio is set, or the status is not
        0. It is 3: the window sets it, this run sent nothing. The service's own run
        (--plugged-in) leaves it to the window with 0."""
        work = tempfile.mkdtemp(prefix="zorv-beside-")
        self.addCleanup(shutil.rmtree, work, True)
        sysfs, run = os.path.join(work, "sys"), os.path.join(work, "run")
        usb_sysfs(sysfs)
        os.makedirs(os.path.join(run, "udev", "data"))
        with open(os.path.join(run, "udev", "data", "c188:0"), "w") as f:
            f.write("E:SYSTEMD_WANTS=zorvsetime-set-time@ttyUSB0.service\n")
        problem = sandbox_problem(folders={run: "/run"})
        if problem:
            self.skipTest(problem)
        self.radio = Radio()
        self.home.save_port(RADIO_PORT)
        self.app = App(self.home.path, ports={RADIO_PORT_NAME: self.radio.path}, sysfs=sysfs, folders={run: "/run"},
                       clock="synchronised")
        main = xdo.find_window(MAIN_TITLE, 15)
        self.assertTrue(self.radio.wait_for("set_clock", 1, 10), "the window sets a chosen adapter's radio itself")

        def set_time(*more):
            # In the window's own mount namespace: its /dev, /sys, /run and the marks in its /dev/shm.
            return subprocess.run(["nsenter", "-t", str(self.app.proc.pid), "-m", "-r", "--", os.path.join(BIN, "zorvsetime"),
                                   "--set-time", "--port", RADIO_PORT, *more],
                                  env=kernel_clock_env(os.environ, "synchronised"), capture_output=True, text=True,
                                  timeout=30)

        sets = len(self.radio.seen("set_clock"))
        asked = set_time()
        self.assertTrue(asked.returncode != 0 or len(self.radio.seen("set_clock")) > sets, asked)
        self.assertEqual(asked.returncode, 3, asked)
        self.assertEqual(asked.stderr, f"zorvsetime: zorvsetime's window holds {RADIO_PORT} and sets the radio's clock "
                                       "itself when it connects to this adapter: nothing was sent from here.\n")
        service = set_time("--plugged-in")
        self.assertEqual(service.returncode, 0, service)
        self.assertIn("nothing to do here", service.stdout)
        self.assertEqual(len(self.radio.seen("cat")), 1, "neither run opened the window's port")
        xdo.close_window(main)
        self.assertEqual(self.app.wait(10), 0)

    def test_a_desktop_citizen_under_a_window_manager(self):
        with WindowManager():
            self.start(clock="synchronised")
            main = xdo.find_window(MAIN_TITLE, 15)
            with open(os.path.join(SOURCE, "data", "zorvsetime.desktop")) as f:
                entry_class = re.search(r"^StartupWMClass=(.*)$", f.read(), re.M).group(1)
            # The class the menu entry names, and the program's icon in the sizes a taskbar uses.
            props = subprocess.run(["xprop", "-id", str(main), "WM_CLASS", "_NET_WM_ICON"], capture_output=True,
                                   text=True, check=True).stdout
            self.assertRegex(props, r'WM_CLASS\(STRING\) = "[^"]*", "%s"' % re.escape(entry_class))
            for size in (16, 32, 48):
                self.assertIn("Icon (%d x %d)" % (size, size), props)
            # Enter presses "Set Time" as Space does, from the keyboard.
            for press, name in enumerate(("Return", "space")):
                xdo.focus(main)
                xdo.key(name)
                self.assertTrue(self.radio.wait_for("set_clock", press + 1, 5), name)
            xdo.close_window(main)
            self.assertEqual(self.app.wait(10), 0)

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
