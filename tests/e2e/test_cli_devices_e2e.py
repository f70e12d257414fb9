# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""End-to-end: the command line where it looks at serial ports by itself (--list-ports, and
--set-time with the saved port), so the program runs in a private /dev (tools/sandbox)
whose only serial ports are the test's, and with no X display."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
from harness import (BIN, RADIO_PORT, RADIO_PORT_NAME, Home, Radio, run_tests, run_zorvsetime,  # noqa: E402
                     start_zorvsetime)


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
        free, held = self.radio(), self.radio("--silent")
        # Another copy of the program has this one, waiting for its silent radio's answer.
        other = start_zorvsetime(["--set-time", "--force", "--port", held.path], self.home.path)
        try:
            self.assertTrue(held.wait_for("cat", 1, 5))
            in_use = ("zorvsetime: /dev/ttyACM0 is in use by zorvsetime (process %d): close that program, then try "
                      "again.\n" % other.pid)
            status, out, err = zorvsetime(["--list-ports"], {RADIO_PORT_NAME: free.path, "ttyACM0": held.path},
                                          self.home.path)
            self.assertEqual(status, 0, err)
            # A description only where this machine's device tree knows a device of that name.
            self.assertRegex(out, r"^%s(\t.+)?\n$" % RADIO_PORT)
            self.assertEqual(err, in_use)

            # The held port alone: the last line agrees with the one before.
            status, out, err = zorvsetime(["--list-ports"], {"ttyACM0": held.path}, self.home.path)
            self.assertEqual((status, out), (0, ""))
            self.assertEqual(err, in_use + "zorvsetime: none of the serial ports found can be opened now: the lines "
                                           "above say why.\n")
        finally:
            other.kill()
            other.communicate()

        status, out, err = zorvsetime(["--list-ports"], {}, self.home.path)
        self.assertEqual((status, out), (0, ""))
        self.assertEqual(err, "zorvsetime: no serial port can be opened now: plug in the radio's USB cable.\n")
        self.assertEqual(free.seen(), [], "listing writes to no port")
        self.assertEqual([e["event"] for e in held.seen()], ["cat"], "only the other copy wrote to its port")

    def test_what_another_user_plants_among_the_marks_stops_no_set(self):
        """Another user (nobody, and one more) plants a held lock, a plain file, a FIFO and a link
        under the names of the port's marks, in the program's own /dev/shm: the run still sets
        the radio, in bounded time, and says each planting is not this program's; --list-ports
        still lists the port."""
        if os.geteuid() != 0:
            self.skipTest("planting as another user takes root")
        radio = self.radio()
        plant = r"""
            l=/dev/%s; d=$(stat -L -c %%d $l)
            p=$(printf '/dev/shm/zorvsetime-port-%%d.%%d-%%x.%%x.%%d-' 0x$(stat -L -c %%t $l) 0x$(stat -L -c %%T $l) \
                $(( (d >> 8) & 0xfff )) $(( (d & 0xff) | ((d >> 12) & 0xfff00) )) $(stat -L -c %%i $l))
            setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '
                for r in window set-time; do
                    : > "$0$r.plain"; mkfifo "$0$r.fifo"; ln -s /etc/passwd "$0$r.link"; : > "$0$r.lock"
                    flock -x "$0$r.lock" sleep 30 > /dev/null 2>&1 &
                done' "$p"
            setpriv --reuid=4242 --regid=4242 --clear-groups sh -c ': > "$0window.other"' "$p"
            sleep 0.5
            exec "$@"
        """ % RADIO_PORT_NAME
        status, out, err, seconds = run_zorvsetime(["--set-time", "--force", "--port", RADIO_PORT], self.home.path,
                                                   {RADIO_PORT_NAME: radio.path},
                                                   program=["sh", "-c", plant, "sh", os.path.join(BIN, "zorvsetime")])
        self.assertEqual(status, 0, err)
        self.assertTrue(radio.wait_for("set_clock", 1, 5), "the radio was set")
        self.assertLess(seconds, 15, "nothing held the run up")
        ignored = [line for line in err.splitlines() if line.endswith(" is not this program's: ignored.")]
        self.assertEqual(len(ignored), 9, err)
        for kind in ("window.plain", "set-time.fifo", "window.link", "set-time.lock", "window.other"):
            self.assertTrue(any(line.startswith("zorvsetime: a mark at /dev/shm/zorvsetime-port-") and
                                line.split(" is not")[0].endswith(kind) for line in ignored), (kind, err))

        # --list-ports beside the same plantings: no hang, and the port is listed as free.
        status, out, err, seconds = run_zorvsetime(["--list-ports"], self.home.path, {RADIO_PORT_NAME: radio.path},
                                                   program=["sh", "-c", plant, "sh", os.path.join(BIN, "zorvsetime")])
        self.assertEqual((status, out.split("\t")[0].strip()), (0, RADIO_PORT), err)
        self.assertLess(seconds, 15, "nothing held the listing up")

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

    def test_set_time_only_reads_the_settings_and_says_why_they_give_no_port(self):
        radio = self.radio()
        plain = os.path.join(self.home.path, "plain-file")
        with open(plain, "w") as f:
            f.write("x")
        name_it = "name the port with --port PATH"
        damaged = "zorvsetime: the settings file %s is damaged: %s, or start the window once to set the file " \
                  "aside.\n" % (self.home.prefs, name_it)

        def garbage(path):
            with open(path, "wb") as f:
                f.write(bytes(range(1, 32)) * 10)

        def megabyte(path):
            with open(path, "wb") as f:
                f.write(("serial_port:%s\n" % RADIO_PORT).encode() * (1 << 16))

        def bad_group(path):
            with open(path, "w") as f:
                f.write("[serial]\nserial_port:%s\n" % RADIO_PORT)

        cases = [  # what, HOME, how the settings file is made, the message
            ("HOME not set", None, None, "zorvsetime: HOME is not set, so no saved port can be read: %s.\n" % name_it),
            ("HOME a file", plain, None, "zorvsetime: the home folder %s cannot be read, so no saved port can be read: "
                                         "%s.\n" % (plain, name_it)),
            ("no settings", self.home.path, None, "zorvsetime: no radio port is saved: name it with --port PATH "
                                                  "(zorvsetime --list-ports lists them).\n"),
            ("control bytes", self.home.path, garbage, damaged),
            ("a megabyte", self.home.path, megabyte, damaged),
            ("a group line", self.home.path, bad_group, damaged),
            ("a FIFO", self.home.path, os.mkfifo, damaged),
        ]
        for what, home, make, says in cases:
            with self.subTest(what):
                shutil.rmtree(self.home.data, ignore_errors=True)
                if make:
                    os.makedirs(self.home.data)
                    make(self.home.prefs)
                    os.utime(self.home.prefs, (1000000000, 1000000000), follow_symlinks=False)
                before = sorted(os.listdir(self.home.data)) if make else None
                status, out, err = zorvsetime(["--set-time", "--force"], {RADIO_PORT_NAME: radio.path}, home)
                self.assertEqual((status, out, err), (1, "", says))
                if make:
                    self.assertEqual(sorted(os.listdir(self.home.data)), before, "nothing renamed or made")
                    self.assertEqual(os.stat(self.home.prefs).st_mtime, 1000000000, "not written")
                else:
                    self.assertFalse(os.path.exists(self.home.data), "no data folder made")
        self.assertEqual(radio.seen(), [], "no port was touched")


if __name__ == "__main__":
    run_tests(needs_sandbox=True)
