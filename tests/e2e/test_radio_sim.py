# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""The simulated radio: what it answers and what it reports, seen from the port end."""
import json
import os
import select
import sys
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
from harness import Radio, run_tests  # noqa: E402


def event(radio):
    """The next thing the radio reports."""
    return json.loads(radio.next_line(5))


def reply(fd, timeout=1.0):
    """What the radio answers on the line within timeout seconds."""
    ready, _, _ = select.select([fd], [], [], timeout)
    return os.read(fd, 16) if ready else b""


class RadioSimTest(unittest.TestCase):
    def start(self, *args):
        """The simulated radio, and the port end of its line opened as a program opens it."""
        radio = Radio(*args)
        self.addCleanup(radio.close)
        fd = os.open(radio.path, os.O_RDWR | os.O_NOCTTY)
        self.addCleanup(os.close, fd)
        tty.setraw(fd)
        return radio, fd

    def test_answers_cat_mode_and_reports_the_clock_command(self):
        radio, fd = self.start()
        self.assertTrue(self.path_is_tty(radio.path))
        os.write(fd, b"L0000000000")
        self.assertEqual(len(reply(fd)), 1)
        self.assertEqual(event(radio)["event"], "cat")

        second = int(time.time()) + 1
        os.write(fd, b"T%10d" % second)
        ev = event(radio)
        self.assertEqual(ev["event"], "set_clock")
        self.assertEqual(ev["bytes"], "T%d" % second)
        self.assertEqual(ev["seconds"], second)
        self.assertEqual(ev["utc"], time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(second)))
        # Sent before that second began: the offset is negative, under a second.
        self.assertTrue(-1000 < ev["offset_ms"] < 0, ev)

        os.write(fd, b"T 999999999")
        self.assertEqual(event(radio)["seconds"], 999999999)

    def test_unknown_bytes_are_reported_not_fatal(self):
        radio, fd = self.start()
        for junk, seen in [(b"hello", "hello"), (b"Txxxxxxxxxx", "Txxxxxxxxxx"), (b"L00\n", "L00\n")]:
            os.write(fd, junk)
            ev = event(radio)
            self.assertEqual((ev["event"], ev["bytes"]), ("unknown", seen))
        os.write(fd, b"L0000000000")
        self.assertEqual(event(radio)["event"], "cat")
        self.assertEqual(len(reply(fd)), 1)

    def test_silent_delayed_and_exit_after(self):
        radio, fd = self.start("--silent")
        os.write(fd, b"L0000000000")
        self.assertFalse(event(radio)["answered"])
        self.assertEqual(reply(fd, 0.3), b"")

        radio, fd = self.start("--delay", "400")
        t0 = time.monotonic()
        os.write(fd, b"L0000000000")
        self.assertEqual(len(reply(fd, 2.0)), 1)
        self.assertGreaterEqual(time.monotonic() - t0, 0.35)

        radio, fd = self.start("--exit-after", "2")
        os.write(fd, b"L0000000000")
        os.write(fd, b"T1797292800")
        self.assertEqual(radio.wait(5), 0)

    @staticmethod
    def path_is_tty(path):
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        try:
            return os.isatty(fd)
        finally:
            os.close(fd)


if __name__ == "__main__":
    run_tests()
