# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""End-to-end: the command line where it looks at serial ports by itself (--list-ports, and
--set-time with the saved port), so the program runs in a private /dev (tests/sandbox)
whose only serial ports are the test's, and with no X display."""
import fcntl
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import RADIO_PORT, RADIO_PORT_NAME, Home, Radio, run_tests, run_zorvsetime  # noqa: E402


def zorvsetime(args, ports, home):
    """The program in a private /dev holding these ports ({name: path}); (status, out, err)."""
    return run_zorvsetime(args, home, ports)[:3]


class CommandLineDevicesTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.radios = []

    def tearDown(self):
        for radio in self.radios:
            radio.close()
        self.home.remove()

    def radio(self, *args):
        self.radios.append(Radio(*args))
        return self.radios[-1]

    def test_list_ports_names_the_ports_it_can_open_and_why_not_the_others(self):
        free, held = self.radio(), self.radio()
        holder = os.open(held.path, os.O_RDWR | os.O_NOCTTY)
        fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)  # another program has this one
        try:
            status, out, err = zorvsetime(["--list-ports"], {RADIO_PORT_NAME: free.path, "ttyACM0": held.path},
                                          self.home.path)
        finally:
            os.close(holder)
        self.assertEqual(status, 0, err)
        # A description only where this machine's device tree knows a device of that name.
        self.assertRegex(out, r"^%s(\t.+)?\n$" % RADIO_PORT)
        self.assertEqual(err, "zorvsetime: /dev/ttyACM0 is in use by another program: close that program, then "
                              "try again.\n")

        status, out, err = zorvsetime(["--list-ports"], {}, self.home.path)
        self.assertEqual((status, out), (0, ""))
        self.assertEqual(err, "zorvsetime: no serial port can be opened now: plug in the radio's USB cable.\n")
        self.assertEqual([r.seen() for r in self.radios], [[], []], "listing writes to no port")

    def test_set_time_without_port_uses_the_saved_one_and_leaves_the_settings_alone(self):
        radio = self.radio()
        status, out, err = zorvsetime(["--set-time", "--force"], {RADIO_PORT_NAME: radio.path}, self.home.path)
        self.assertEqual(status, 1)
        self.assertEqual(err, "zorvsetime: no radio port is saved: name it with --port PATH (zorvsetime --list-ports "
                              "lists them).\n")
        self.assertFalse(os.path.exists(self.home.prefs), "no settings file made")

        self.home.save_port(RADIO_PORT)
        os.utime(self.home.prefs, (1000000000, 1000000000))
        with open(self.home.prefs) as f:
            saved = f.read()
        status, out, err = zorvsetime(["--set-time", "--force"], {RADIO_PORT_NAME: radio.path}, self.home.path)
        self.assertEqual(status, 0, err)
        self.assertTrue(radio.wait_for("set_clock", 1, 5))
        self.assertEqual([e["event"] for e in radio.seen()], ["cat", "set_clock"])
        with open(self.home.prefs) as f:
            self.assertEqual(f.read(), saved)
        self.assertEqual(os.stat(self.home.prefs).st_mtime, 1000000000)


if __name__ == "__main__":
    run_tests(needs_sandbox=True)
