# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""End-to-end: the port window's explanation as a user meets it. The real program runs as an
unprivileged user (nobody, with or without the dialout group) in a /dev of its own
(tools/sandbox); what it shows below the port list is compared, pixel by pixel, with the
program's own port window showing the expected text (port_window_text). Switching users
needs root."""
import fcntl
import grp
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
import xdo  # noqa: E402
from harness import (BIN, EXPLANATION, MAIN_TITLE, PORTS_TITLE, RADIO_PORT, RADIO_PORT_NAME, SKIP, Home,  # noqa: E402
                     Radio, as_user_in_sandbox, end, give_to_user, in_sandbox, kill_all, reachable_by_user, run_tests,
                     usb_sysfs, wait_until)

DENIED = (f"Permission denied for {RADIO_PORT}: add your user to the dialout group "
          "(sudo adduser $USER dialout), then log in again.")


class PortWindowTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="zorv-pw-")
        self.use_radio("--silent")

    def use_radio(self, *args):
        """The simulated radio, its port as udev makes it on Debian: root:dialout, 0660."""
        if getattr(self, "radio", None):
            self.radio.close()
        self.radio = Radio(*args)
        os.chown(self.radio.path, 0, grp.getgrnam("dialout").gr_gid)
        os.chmod(self.radio.path, 0o660)

    def tearDown(self):
        kill_all(self.procs)
        self.radio.close()
        self.home.remove()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, cmd):
        env = dict(os.environ, HOME=self.home.path)
        p = subprocess.Popen(cmd, env=env)
        self.procs.append(p)
        return p

    def explanation_of(self, wid):
        return xdo.pixels(wid, *EXPLANATION)

    def expected_picture(self, text):
        """The explanation area of the program's own port window showing `text`."""
        return xdo.reference_picture([os.path.join(BIN, "port_window_text"), text], PORTS_TITLE, EXPLANATION,
                                     save=os.path.join(self.tmp, "expected.png"))

    def assert_explains(self, text, groups=(), sysfs=None, ports=None, answers=False):
        """Runs the real program as an unprivileged user and checks the line under the list, in
        the port window that opens when no radio answers, or that the user opens (P) when one does."""
        expected = self.expected_picture(text)
        self.assertGreater(len(set(expected[i:i + 3] for i in range(0, len(expected), 3))), 1, "text is drawn")
        give_to_user(self.home.path)
        app = self.start(as_user_in_sandbox([os.path.join(BIN, "zorvsetime")], groups, ports, sysfs))
        if answers:
            main = xdo.find_window(MAIN_TITLE, 20)
            xdo.focus(main)
            xdo.key("p")
        wid = xdo.find_window(PORTS_TITLE, 20)  # without an answer it opens by itself
        xdo.wait_drawn(wid)
        same = wait_until(lambda: self.explanation_of(wid) == expected, 5, step=0.2)
        if not same:
            xdo.screenshot(wid, os.path.join(self.tmp, "shown.png"))
            keep = tempfile.mkdtemp(prefix="zorv-pw-failed-")
            for f in ("expected.png", "shown.png"):
                shutil.copy(os.path.join(self.tmp, f), keep)
            self.fail(f"the port window does not say {text!r}; pictures in {keep}")
        self.assertIsNone(app.poll(), "still running")

    def test_without_dialout_the_window_says_permission_denied(self):
        self.assert_explains(DENIED, ports={RADIO_PORT_NAME: self.radio.path})
        self.assertFalse(self.radio.seen(), "nothing reached the port")

    def test_with_dialout_the_window_names_the_usb_device(self):
        sysfs = os.path.join(self.tmp, "sys")
        usb_sysfs(sysfs)
        self.home.save_port(RADIO_PORT)
        self.use_radio()
        self.assert_explains(f"{RADIO_PORT}: QinHeng Electronics USB Serial (1a86:7523)", groups=["dialout"],
                             sysfs=sysfs, ports={RADIO_PORT_NAME: self.radio.path}, answers=True)
        self.assertTrue(self.radio.wait_for("cat"), "the program used the port")

    def test_a_port_held_by_another_program_is_named(self):
        # Another program (this test) holds the port as a terminal program would.
        fd = os.open(self.radio.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            # The system's record of locks names it, whoever the window runs as.
            self.assert_explains(f"{RADIO_PORT} is in use by python3 (process {os.getpid()}): close that program, "
                                 "then try again.",
                                 groups=["dialout"], ports={RADIO_PORT_NAME: self.radio.path})
        finally:
            os.close(fd)

    def test_another_users_plantings_among_the_marks_keep_the_window_from_nothing(self):
        """Another user (one not in dialout) plants a held lock, a plain file, a FIFO and a link
        under the names of the port's marks, in both roles, before the window starts: the
        window, as a user in dialout, still connects to its radio, without a port window."""
        self.use_radio()
        self.home.save_port(RADIO_PORT)
        give_to_user(self.home.path)
        plant = r"""
            l=/dev/%s; d=$(stat -L -c %%d $l)
            p=$(printf '/dev/shm/zorvsetime-port-%%d.%%d-%%x.%%x.%%d-' 0x$(stat -L -c %%t $l) 0x$(stat -L -c %%T $l) \
                $(( (d >> 8) & 0xfff )) $(( (d & 0xff) | ((d >> 12) & 0xfff00) )) $(stat -L -c %%i $l))
            setpriv --reuid=4242 --regid=4242 --clear-groups sh -c '
                for r in window set-time; do
                    : > "$0$r.plain"; mkfifo "$0$r.fifo"; ln -s /etc/passwd "$0$r.link"; : > "$0$r.lock"
                    flock -x "$0$r.lock" sleep 30 > /dev/null 2>&1 &
                done' "$p"
            sleep 0.5
            exec "$@"
        """ % RADIO_PORT_NAME
        group = grp.getgrgid(pwd.getpwnam("nobody").pw_gid).gr_name
        self.start(in_sandbox(["sh", "-c", plant, "sh", "setpriv", "--reuid", "nobody", "--regid", group, "--groups",
                               "dialout", "--", reachable_by_user(os.path.join(BIN, "zorvsetime"))],
                              {RADIO_PORT_NAME: self.radio.path}))
        xdo.find_window(MAIN_TITLE, 20)
        self.assertTrue(self.radio.wait_for("cat", 1, 10), "the window connected")
        self.assertFalse(wait_until(lambda: xdo.titled(PORTS_TITLE), 3), "no port window: the radio answered")
        self.assertIsNone(self.procs[-1].poll(), "still running")

    def test_nothing_plugged_in(self):
        self.assert_explains("No serial ports found. Is the radio plugged in and switched on?", groups=["dialout"])


if __name__ == "__main__":
    if os.geteuid() != 0:
        # The sandbox alone would run the program as this user, who may open the port.
        if os.environ.get("CI"):
            sys.exit("FAIL: running the program as another user needs root, and CI has it")
        print("SKIP: running the program as another user needs root", file=sys.stderr)
        sys.exit(SKIP)
    run_tests(needs_sandbox=True)
