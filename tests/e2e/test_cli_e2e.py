# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""End-to-end: the real program's command line against the simulated radio, with no X
display. Only ports named with --port are used: nothing here scans /dev, so no sandbox is
needed (test_cli_devices_e2e has the cases that do)."""
import fcntl
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import VERSION, Radio, run_tests, run_zorvsetime  # noqa: E402

# Longest a run may take: a second's pause, two for the answer, one for the boundary, and room.
BOUND_S = 8


def zorvsetime(*args):
    """Runs the program without a display or a home folder of its own; (status, out, err, seconds)."""
    return run_zorvsetime(args, tempfile.gettempdir() + "/zorv-cli-no-home", timeout=BOUND_S)


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.radio = None

    def tearDown(self):
        if self.radio:
            self.radio.close()

    def test_set_time_sends_the_second_in_which_it_arrives(self):
        self.radio = Radio()
        status, out, err, _ = zorvsetime("--set-time", "--force", "--port", self.radio.path)
        self.assertEqual(status, 0, err)
        self.assertEqual(err, "")
        self.assertTrue(self.radio.wait_for("set_clock", 1, 5))
        time.sleep(0.3)  # anything more would show by now
        events = self.radio.seen()
        self.assertEqual([e["event"] for e in events], ["cat", "set_clock"], events)
        self.assertEqual(events[0]["bytes"], "L0000000000")
        sent = events[1]
        self.assertRegex(sent["bytes"], r"^T\d{10}$")
        self.assertEqual(sent["seconds"], int(sent["at"]), "names the second in which its last byte arrived")

        state, result = out.splitlines()
        self.assertRegex(state, r"^System clock (synchronised, estimated error [\d.]+ ms|NOT synchronised: .*)$")
        m = re.match(r"^Radio clock set to (\S+ \S+) UTC; the command was written ([\d.]+) ms after that second "
                     r"began$", result)
        self.assertTrue(m, result)
        self.assertEqual(m.group(1), sent["utc"])

    def test_silent_radio_fails_in_bounded_time_without_setting_the_clock(self):
        self.radio = Radio("--silent")
        status, out, err, took = zorvsetime("--set-time", "--force", "--port", self.radio.path)
        self.assertEqual(status, 1)
        self.assertEqual(err, "zorvsetime: the radio did not answer on %s within 2 seconds: check that it is "
                              "switched on and that this is its port.\n" % self.radio.path)
        self.assertLess(took, BOUND_S)
        time.sleep(0.3)
        self.assertEqual([e["event"] for e in self.radio.seen()], ["cat"], "no clock command")

    def test_ports_that_cannot_be_used_give_one_and_get_nothing(self):
        self.radio = Radio()
        folder = tempfile.mkdtemp(prefix="zorv-cli-")
        plain = os.path.join(folder, "ttyUSB0")
        with open(plain, "w") as f:
            f.write("keep me")
        fifo = os.path.join(folder, "ttyUSB1")
        os.mkfifo(fifo)
        held = os.open(self.radio.path, os.O_RDWR | os.O_NOCTTY)
        fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)  # another program holds the radio's port
        try:
            cases = [
                (os.path.join(folder, "ttyUSB9"), "is not there: plug in the radio's USB cable, or choose another "
                                                  "port."),
                (plain, "is not a serial port: choose the radio's serial port instead."),
                (fifo, "is not a serial port: choose the radio's serial port instead."),
                (self.radio.path, "is in use by another program: close that program, then try again."),
            ]
            for port, reason in cases:
                status, out, err, _ = zorvsetime("--set-time", "--force", "--port", port)
                self.assertEqual(status, 1, port)
                self.assertEqual(err, "zorvsetime: %s %s\n" % (port, reason))
            with open(plain) as f:
                self.assertEqual(f.read(), "keep me")
            time.sleep(0.3)
            self.assertEqual(self.radio.seen(), [], "nothing reached the held radio")
        finally:
            os.close(held)
            shutil.rmtree(folder, ignore_errors=True)

    def test_usage_help_and_version(self):
        for args in (["--bogus"], ["--set-time", "--port"], ["--set-time", "--list-ports"], ["now"]):
            status, out, err, _ = zorvsetime(*args)
            self.assertEqual(status, 2, args)
            self.assertEqual(out, "", args)
            self.assertEqual(len(err.splitlines()), 1, err)
            self.assertTrue(err.endswith("(zorvsetime --help lists the options)\n"), err)

        status, out, err, _ = zorvsetime("--help")
        self.assertEqual((status, err), (0, ""))
        for option in ("--set-time", "--port PATH", "--force", "--list-ports", "--version", "--help"):
            self.assertIn(option, out)
        self.assertEqual(zorvsetime("--version")[:3], (0, "zorvsetime %s\n" % VERSION, ""))


if __name__ == "__main__":
    run_tests()
