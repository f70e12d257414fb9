# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""The simulated radio: what it answers and what it reports, seen from the port end."""
import json
import os
import select
import subprocess
import sys
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
from harness import BIN, run_tests  # noqa: E402

SIM = os.path.join(BIN, "radio-sim")


class Sim:
    def __init__(self, *args):
        self.proc = subprocess.Popen([SIM, "--json", *args], stdout=subprocess.PIPE, text=True)
        self.path = self.proc.stdout.readline().strip()
        self.fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)

    def send(self, data):
        os.write(self.fd, data)

    def reply(self, timeout=1.0):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        return os.read(self.fd, 16) if ready else b""

    def event(self):
        return json.loads(self.proc.stdout.readline())

    def close(self):
        os.close(self.fd)
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait(5)
        self.proc.stdout.close()


class RadioSimTest(unittest.TestCase):
    def test_answers_cat_mode_and_reports_the_clock_command(self):
        sim = Sim()
        try:
            self.assertTrue(self.path_is_tty(sim.path))
            sim.send(b"L0000000000")
            self.assertEqual(len(sim.reply()), 1)
            self.assertEqual(sim.event()["event"], "cat")

            second = int(time.time()) + 1
            sim.send(b"T%10d" % second)
            ev = sim.event()
            self.assertEqual(ev["event"], "set_clock")
            self.assertEqual(ev["bytes"], "T%d" % second)
            self.assertEqual(ev["seconds"], second)
            self.assertEqual(ev["utc"], time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(second)))
            # Sent before that second began: the offset is negative, under a second.
            self.assertTrue(-1000 < ev["offset_ms"] < 0, ev)

            sim.send(b"T 999999999")
            self.assertEqual(sim.event()["seconds"], 999999999)
        finally:
            sim.close()

    def test_unknown_bytes_are_reported_not_fatal(self):
        sim = Sim()
        try:
            for junk, seen in [(b"hello", "hello"), (b"Txxxxxxxxxx", "Txxxxxxxxxx"), (b"L00\n", "L00\n")]:
                sim.send(junk)
                ev = sim.event()
                self.assertEqual((ev["event"], ev["bytes"]), ("unknown", seen))
            sim.send(b"L0000000000")
            self.assertEqual(sim.event()["event"], "cat")
            self.assertEqual(len(sim.reply()), 1)
        finally:
            sim.close()

    def test_silent_delayed_and_exit_after(self):
        sim = Sim("--silent")
        try:
            sim.send(b"L0000000000")
            self.assertFalse(sim.event()["answered"])
            self.assertEqual(sim.reply(0.3), b"")
        finally:
            sim.close()

        sim = Sim("--delay", "400")
        try:
            t0 = time.monotonic()
            sim.send(b"L0000000000")
            self.assertEqual(len(sim.reply(2.0)), 1)
            self.assertGreaterEqual(time.monotonic() - t0, 0.35)
        finally:
            sim.close()

        sim = Sim("--exit-after", "2")
        try:
            sim.send(b"L0000000000")
            sim.send(b"T1797292800")
            self.assertEqual(sim.proc.wait(5), 0)
        finally:
            sim.close()

    @staticmethod
    def path_is_tty(path):
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        try:
            return os.isatty(fd)
        finally:
            os.close(fd)


if __name__ == "__main__":
    run_tests()
