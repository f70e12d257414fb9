# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""End-to-end: the window follows the radio's port as it comes and goes while the program
runs. The real program runs in a /dev of its own; the test adds and removes port nodes there
from outside (nsenter into its mount namespace), as a plug and an unplug do. No udev event
comes with them: the window's own rescans must see them. Every open of the test's ports is
counted (inotify), so that only the chosen port is ever opened."""
import ctypes
import os
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
import xdo  # noqa: E402
from harness import (BIN, CLOCK, CLOSE_PORTS, EXPLANATION, MAIN_TITLE, PORTS_TITLE, RADIO_PORT, SET_TIME, App, Home,  # noqa: E402
                     Radio, run_tests, wait_until)

OTHER_PORT = "/dev/ttyACM0"  # a port that is never chosen


class OpenCount:
    """Opens of some nodes, by anyone, as the kernel tells inotify of them."""
    IN_OPEN = 0x20

    def __init__(self, paths):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        self.watch, self.seen = {}, {}
        for p in paths:
            self.add(p)

    def add(self, path):
        wd = self.libc.inotify_add_watch(self.fd, path.encode(), self.IN_OPEN)
        if wd < 0:
            raise OSError(ctypes.get_errno(), f"cannot watch {path}")
        self.watch[wd] = path
        self.seen[path] = 0

    def count(self, path):
        while True:
            try:
                data = os.read(self.fd, 4096)
            except BlockingIOError:
                break
            at = 0
            while at < len(data):
                wd, mask, _, length = struct.unpack_from("iIII", data, at)
                if mask & self.IN_OPEN and wd in self.watch:
                    self.seen[self.watch[wd]] += 1
                at += 16 + length
        return self.seen[path]

    def close(self):
        os.close(self.fd)


class LivePortsTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.radios = []
        self.app = None
        self.other = Radio("--silent")
        self.opens = None

    def tearDown(self):
        if self.app:
            self.app.kill()
        for r in self.radios + [self.other]:
            r.close()
        if self.opens:
            self.opens.close()
        self.home.remove()

    def radio(self, *args):
        """A simulated radio on a pseudo-terminal of the program's own /dev (it has an instance
        of its own, and a node can be bound only to a line of the same namespace)."""
        r = Radio(*args, runner=["nsenter", "-t", str(self.app.proc.pid), "-m", "-r", "--"])
        self.radios.append(r)
        self.opens.add(self.seen_from_here(r))
        return r

    def seen_from_here(self, radio):
        return f"/proc/{self.app.proc.pid}/root{radio.path}"

    def in_its_dev(self, script):
        subprocess.run(["nsenter", "-t", str(self.app.proc.pid), "-m", "-r", "sh", "-c", script], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # Its /dev is read-only: writable for the moment a node is made or taken away.
    def plug(self, radio, node=RADIO_PORT):
        self.in_its_dev(f"mount -o remount,bind,rw /dev && touch {node} && mount --bind {radio.path} {node}; "
                        "mount -o remount,bind,ro /dev")

    def unplug(self, node=RADIO_PORT):
        self.in_its_dev(f"mount -o remount,bind,rw /dev && umount {node}; rm -f {node}; mount -o remount,bind,ro /dev")

    def start(self):
        self.home.save_port(RADIO_PORT)
        self.opens = OpenCount([self.other.path])
        self.app = App(self.home.path, ports={"ttyACM0": self.other.path})

    def opened(self, radio):
        return self.opens.count(self.seen_from_here(radio))

    def assert_line(self, ports, text):
        expected = xdo.reference_picture([os.path.join(BIN, "port_window_text"), text], PORTS_TITLE, EXPLANATION)
        self.assertTrue(wait_until(lambda: xdo.pixels(ports, *EXPLANATION) == expected, 5, step=0.2),
                        f"the port window does not say {text!r}")

    def connected_radio(self):
        """The program started with its saved port missing, then the radio plugged in."""
        self.start()
        ports = xdo.find_window(PORTS_TITLE, 15)  # the saved port is missing
        radio = self.radio()
        self.plug(radio)
        self.assertTrue(radio.wait_for("cat", timeout=5), "connected without a click")
        xdo.click(ports, *CLOSE_PORTS)
        return radio, ports

    def test_plugged_in_after_the_start_connects_without_a_click(self):
        self.start()
        ports = xdo.find_window(PORTS_TITLE, 15)  # the saved port is missing
        self.assert_line(ports, f"{RADIO_PORT} is not there: plug in the radio's USB cable, or choose another port.")
        radio = self.radio()
        time.sleep(1.5)
        self.assertEqual(self.opened(radio), 0, "a line that is no port's is never opened")
        plugged = time.time()
        self.plug(radio)
        self.assertTrue(radio.wait_for("cat", timeout=5), "connected without a click")
        self.assertLess(radio.seen("cat")[0]["at"] - plugged, 3.0, "the CAT-mode command within 3 s of the port appearing")
        self.assert_line(ports, f"Connected to {RADIO_PORT}")
        time.sleep(2.5)
        self.assert_line(ports, f"Connected to {RADIO_PORT}")  # and it stays said through the rescans
        self.assertEqual(self.opened(radio), 1, "opened once")
        self.assertEqual(self.opens.count(self.other.path), 0, "the other port is never opened")

    def test_held_by_another_program_then_freed(self):
        self.start()
        ports = xdo.find_window(PORTS_TITLE, 15)
        radio = self.radio()
        # Another program holds the line, as a terminal program would, when it appears.
        hold = ("import fcntl, os, time\n"
                f"fd = os.open({radio.path!r}, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)\n"
                "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                "time.sleep(60)\n")
        holder = subprocess.Popen(["nsenter", "-t", str(self.app.proc.pid), "-m", "-r", "--", sys.executable, "-c", hold])
        try:
            time.sleep(0.5)
            self.plug(radio)
            self.assert_line(ports, f"{RADIO_PORT} is in use by python3 (process {holder.pid}): close that program, "
                                    "then try again.")
            time.sleep(2.5)
            self.assertEqual(self.opened(radio), 1, "a held port is not opened, let alone in a loop (the holder's open)")
        finally:
            holder.kill()
            holder.wait()
        self.assertTrue(radio.wait_for("cat", timeout=5), "connected once it was freed")
        self.assert_line(ports, f"Connected to {RADIO_PORT}")

    def test_a_storm_leaves_the_window_responsive_and_opens_at_most_once_a_second(self):
        radio, _ = self.connected_radio()
        main = xdo.find_window(MAIN_TITLE, 15)
        before = self.opened(radio)
        clocks = set()
        started = time.monotonic()
        # A flaky cable: ten departures and arrivals in five seconds.
        for _ in range(10):
            self.unplug()
            time.sleep(0.25)
            clocks.add(xdo.pixels(main, *CLOCK))
            self.plug(radio)
            time.sleep(0.25)
            clocks.add(xdo.pixels(main, *CLOCK))
        storm = time.monotonic() - started
        self.assertGreaterEqual(len(clocks), int(storm) - 1, "the clock ticked every second through the storm")
        opened = self.opened(radio) - before
        self.assertLessEqual(opened, int(storm) + 1, f"{opened} opens in {storm:.1f} s")
        # It settles on what is there: connected, and "Set Time" sets.
        time.sleep(2)
        xdo.click(main, *SET_TIME)
        self.assertTrue(radio.wait_for("set_clock", timeout=8), "Set Time sets after the storm")
        self.assertEqual(self.opens.count(self.other.path), 0, "the other port is never opened")
        xdo.close_window(main)
        self.assertEqual(self.app.wait(10), 0)


if __name__ == "__main__":
    run_tests(needs_sandbox=True)
