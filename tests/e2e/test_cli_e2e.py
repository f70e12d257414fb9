# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""End-to-end: the real program's command line against the simulated radio, with no X
display. Only ports named with --port are used: nothing here scans /dev, so no sandbox is
needed (test_cli_devices_e2e has the cases that do)."""
import fcntl
import os
import re
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
from harness import (VERSION, Radio, assert_on_the_second, port_state, run_tests, run_zorvsetime,  # noqa: E402
                     start_early_in_a_second, start_zorvsetime, stop_and_continue)

# Longest a run may take: a second's pause, two for the answer, one for the boundary, and room.
BOUND_S = 8
NO_HOME = tempfile.gettempdir() + "/zorv-cli-no-home"


def zorvsetime(*args, closed=None):
    """Runs the program without a display or a home folder of its own, with the standard stream
    `closed` (0, 1 or 2) closed when given; (status, out, err, seconds)."""
    return run_zorvsetime(args, NO_HOME, timeout=BOUND_S, closed=closed)


def started(*args):
    """The program started in the background, its output collected."""
    return start_zorvsetime(args, NO_HOME)


def events_seen(radio):
    time.sleep(0.3)  # anything more would show by now
    return [e["event"] for e in radio.seen()]


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.radio = None
        self.radios = []

    def tearDown(self):
        for radio in self.radios + [self.radio]:
            if radio:
                radio.close()

    def new_radio(self, *args):
        self.radios.append(Radio(*args))
        return self.radios[-1]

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
        assert_on_the_second(sent)

        state, result, priority = out.splitlines()
        self.assertRegex(priority, r"^Waited for the second at (real-time priority \(own right\)|normal priority: .+)$")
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
                              "switched on and that the USB cable carries data.\n" % self.radio.path)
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
        fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)  # another program (this one) holds the radio's port
        with open("/proc/self/comm") as f:
            me = f.read().strip()
        try:
            cases = [
                (os.path.join(folder, "ttyUSB9"), "is not there: plug in the radio's USB cable, or choose another "
                                                  "port."),
                (plain, "is not a serial port: choose the radio's serial port instead."),
                (fifo, "is not a serial port: choose the radio's serial port instead."),
                (self.radio.path, "is in use by %s (process %d): close that program, then try again."
                                  % (me, os.getpid())),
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
        for option in ("--set-time", "--port PATH", "--force", "--list-ports", "--version", "-h, --help"):
            self.assertIn(option, out)
        self.assertEqual(zorvsetime("-h")[:3], (0, out, ""))
        self.assertEqual(zorvsetime("--version")[:3], (0, "zorvsetime %s\n" % VERSION, ""))

    def test_a_signal_at_each_wait_gives_the_port_back_and_ends_at_once(self):
        # The run is started just after a second begins: its second-long pause ends early in the
        # next second, an answering radio answers at once, and the wait for the boundary fills
        # the rest of that second.
        cases = [  # signal, the wait it lands in, radio options, seconds after the start
            (signal.SIGINT, "the pause", (), 0.5),
            (signal.SIGTERM, "the pause", (), 0.5),
            (signal.SIGHUP, "the answer wait", ("--silent",), 1.6),
            (signal.SIGTERM, "the answer wait", ("--silent",), 1.6),
            (signal.SIGINT, "the wait for the second", (), 1.45),
            (signal.SIGHUP, "the wait for the second", (), 1.45),
        ]
        for sig, wait, radio_args, after in cases:
            what = "%s in %s" % (sig.name, wait)
            with self.subTest(what):
                radio = self.new_radio(*radio_args)
                before = port_state(radio.path)
                start_early_in_a_second()
                started_at = time.monotonic()
                p = started("--set-time", "--force", "--port", radio.path)
                time.sleep(after - (time.monotonic() - started_at))
                p.send_signal(sig)
                sent = time.monotonic()
                out, err = p.communicate(timeout=BOUND_S)
                self.assertLess(time.monotonic() - sent, 0.5, what + ": ends at once")
                self.assertEqual(p.returncode, 128 + sig, what)
                self.assertEqual(err, "", what)
                self.assertEqual(port_state(radio.path), before, what + ": the port is as it was")
                self.assertEqual(events_seen(radio), [] if wait == "the pause" else ["cat"], what)

    def test_a_closed_standard_stream_never_becomes_the_port(self):
        cases = [  # the stream closed, radio options, status, what the radio gets
            (2, ("--silent",), 1, ["cat"]),  # the failure message would go to the radio
            (1, (), 0, ["cat", "set_clock"]),  # and so would the report
            (0, (), 0, ["cat", "set_clock"]),
        ]
        for closed, radio_args, status, events in cases:
            with self.subTest(closed=closed):
                radio = self.new_radio(*radio_args)
                got, out, err, _ = zorvsetime("--set-time", "--force", "--port", radio.path, closed=closed)
                self.assertEqual(got, status, err)
                self.assertEqual(events_seen(radio), events)
                self.assertEqual(radio.seen()[0]["bytes"], "L0000000000")

    def run_stopped(self, stops):
        """--set-time against an answering radio, started just after a second began and stopped
        from and continued at these moments (seconds after that second began), as Ctrl-Z or an
        overloaded machine would; (radio, the second, the process)."""
        radio = self.new_radio()
        second = start_early_in_a_second()
        p = started("--set-time", "--force", "--port", radio.path)
        stop_and_continue(p, second, stops)
        return radio, second, p

    def test_a_late_wake_up_is_never_sent(self):
        # Stopped in the wait for the second and continued 0.8 s into the next one: that second
        # is not sent; the one after is, as it begins.
        radio, second, p = self.run_stopped([(1.5, 2.8)])
        out, err = p.communicate(timeout=BOUND_S)
        self.assertEqual(p.returncode, 0, err)
        self.assertTrue(radio.wait_for("set_clock", 1, 5))
        sent = radio.seen("set_clock")[0]
        assert_on_the_second(sent)
        self.assertEqual(sent["seconds"], second + 3, sent)

        # Late at each of its three tries: nothing is sent, and it says why.
        radio, _, p = self.run_stopped([(1.5, 2.8), (2.95, 3.8), (3.95, 4.8)])
        out, err = p.communicate(timeout=BOUND_S)
        self.assertEqual(p.returncode, 1, out)
        self.assertEqual(err, "zorvsetime: this computer was too busy to send the time within 50 ms of a second's "
                              "start, 3 times in a row: try again when it is less busy.\n")
        self.assertEqual(events_seen(radio), ["cat"])

    def test_messages_name_the_real_cause_on_one_line(self):
        folder = tempfile.mkdtemp(prefix="zorv-cli-")
        loop = os.path.join(folder, "ttyUSB0")
        os.symlink(os.path.join(folder, "ttyUSB1"), loop)
        os.symlink(loop, os.path.join(folder, "ttyUSB1"))
        long_path = os.path.join(folder, "x" * 5000)
        wrong = "cannot lead to a serial port: the path is too long or its links go round in a loop; check it."
        try:
            cases = [  # the port, the message after "zorvsetime: "
                (loop, loop + " " + wrong),
                (long_path, long_path + " " + wrong),
                (folder + "/tty\nUSB0", folder + "/tty\\nUSB0 is not there: plug in the radio's USB cable, or choose "
                                        "another port."),
                (folder + "/\x1b[2J\tttyUSB0", folder + "/\\x1b[2J\\tttyUSB0 is not there: plug in the radio's USB "
                                                "cable, or choose another port."),
            ]
            for port, says in cases:
                status, out, err, _ = zorvsetime("--set-time", "--force", "--port", port)
                self.assertEqual(status, 1, port)
                self.assertEqual(err, "zorvsetime: %s\n" % says)
            status, _, err, _ = zorvsetime("--set-time", "--port\nx")
            self.assertEqual(err, "zorvsetime: unknown option '--port\\nx'; did you mean '--port'? (zorvsetime --help "
                                  "lists the options)\n")
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_a_port_that_goes_away_during_the_answer_wait_is_seen_at_once(self):
        self.radio = Radio("--silent", "--exit-after", "1")  # unplugged as the command arrives
        status, out, err, took = zorvsetime("--set-time", "--force", "--port", self.radio.path)
        self.assertEqual(status, 1)
        self.assertEqual(err, "zorvsetime: %s went away: check the radio's USB cable, then try again.\n"
                         % self.radio.path)
        self.assertLess(took, 1.8, "not the whole 2 s answer wait")


if __name__ == "__main__":
    run_tests()
