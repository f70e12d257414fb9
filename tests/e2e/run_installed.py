# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Checks an installed zorvsetime as a user would meet it, against the simulated radio of the
build named by ZORV_BUILD: --version and --help; --set-time --port, which must set the radio
to the second that has just begun; --list-ports in a /dev of its own holding the radio as
ttyUSB0 and a Raspberry Pi's ttyAMA0, described from the Pi's device tree; the window, whose
"Set Time" must reach the radio and which must close cleanly; and, as the unprivileged user
nobody with no port at all, the main window and the port window.

    run_installed.py PROGRAM [EMULATOR...]

EMULATOR runs a program built for another architecture (qemu-aarch64, qemu-arm), called
explicitly so that no binfmt_misc registration is needed. Run on the display tools/xrun gives."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
import xdo  # noqa: E402
from harness import (MAIN_TITLE, PORTS_TITLE, RADIO_PORT, RADIO_PORT_NAME, SET_TIME, VERSION, App, Home,  # noqa: E402
                     Radio, as_user_in_sandbox, assert_on_the_second, give_to_user, kill_all, pi_sysfs, run_tests,
                     run_zorvsetime)

PROGRAM = []  # the emulator, if any, and the program: from the command line
# An emulated program starts and draws far slower than a native one.
START_S = 60


class InstalledProgram(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.radio = Radio()
        self.procs = []

    def tearDown(self):
        kill_all(self.procs)
        self.radio.close()
        self.home.remove()

    def run_program(self, *args, **kw):
        return run_zorvsetime(args, self.home.path, timeout=60, program=PROGRAM, **kw)

    def assert_set_in_the_second_it_names(self):
        self.assertTrue(self.radio.wait_for("set_clock", 1, 10), self.radio.seen())
        for ev in self.radio.seen("set_clock"):
            assert_on_the_second(ev)
        self.assertFalse(self.radio.seen("unknown"))

    def test_version_and_help(self):
        self.assertEqual(self.run_program("--version")[:3], (0, f"zorvsetime {VERSION}\n", ""))
        status, usage, err, _ = self.run_program("--help")
        self.assertEqual(status, 0, err)
        for option in ("--set-time", "--port PATH", "--force", "--list-ports", "--version"):
            self.assertIn(option, usage)

    def test_set_time_with_a_port_sets_the_radio(self):
        # --force: this machine's clock is not synchronised, and the check of that is the
        # command line's own test.
        status, out, err, _ = self.run_program("--set-time", "--port", self.radio.path, "--force")
        self.assertEqual(status, 0, err)
        self.assertEqual(len(self.radio.seen("cat")), 1)
        self.assert_set_in_the_second_it_names()
        named = self.radio.seen("set_clock")[0]["utc"]
        self.assertIn(f"Radio clock set to {named} UTC", out)
        self.assertFalse(os.path.exists(self.home.prefs), "--port leaves the settings alone")

    def test_list_ports_names_the_radio_and_the_boards_own_port(self):
        sysfs = os.path.join(self.home.path, "sys")
        pi_sysfs(sysfs)
        far_end, board_port = os.openpty()
        try:
            ports = {RADIO_PORT_NAME: self.radio.path, "ttyAMA0": os.ttyname(board_port)}
            status, out, err, _ = self.run_program("--list-ports", ports=ports, sysfs=sysfs)
        finally:
            os.close(board_port)
            os.close(far_end)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "/dev/ttyAMA0\tthe board's own serial port (serial1, wired to its Bluetooth)\n"
                              f"{RADIO_PORT}\tQinHeng Electronics USB Serial (1a86:7523)\n")

    def test_window_sets_the_radio_and_closes_cleanly(self):
        self.home.save_port(RADIO_PORT)
        app = App(self.home.path, ports={RADIO_PORT_NAME: self.radio.path}, program=PROGRAM)
        self.procs.append(app.proc)
        main = xdo.find_window(MAIN_TITLE, START_S)
        self.assertTrue(self.radio.wait_for("cat", 1, 10))
        xdo.click(main, *SET_TIME)
        self.assert_set_in_the_second_it_names()
        xdo.close_window(main)
        self.assertEqual(app.wait(30), 0)
        self.assertEqual(self.home.entries(), {"version": VERSION, "serial_port": RADIO_PORT})

    def test_as_another_user_without_ports_both_windows_show(self):
        give_to_user(self.home.path)
        app = subprocess.Popen(as_user_in_sandbox(PROGRAM), env=dict(os.environ, HOME=self.home.path))
        self.procs.append(app)
        xdo.find_window(MAIN_TITLE, START_S)
        xdo.find_window(PORTS_TITLE, 10)  # no radio answered
        self.assertIsNone(app.poll(), "still running")
        self.assertTrue(os.path.isdir(self.home.data), "the settings folder was made")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: run_installed.py PROGRAM [EMULATOR...]")
    PROGRAM[:] = [*sys.argv[2:], sys.argv[1]]
    del sys.argv[1:]
    if os.geteuid() != 0:
        sys.exit("run_installed: running the program as another user needs root")
    run_tests(needs_sandbox=True)
