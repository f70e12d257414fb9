# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""The program built without the toolkit (ZORV_GUI=OFF): every way it can end without doing
its job says why in one line on standard error. No display, no saved port, and no port but the
test's own pseudo-terminal and paths that are not there.

    test_console_e2e.py PROGRAM"""
import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else None


class ConsoleBuild(unittest.TestCase):
    def run_it(self, *args):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        p = subprocess.run([PROGRAM, *args], capture_output=True, text=True, env=env, timeout=30,
                           cwd=tempfile.gettempdir())
        return p.returncode, p.stdout, p.stderr

    def test_each_failure_says_why_in_one_line(self):
        master, slave = os.openpty()  # a port whose radio never answers
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        silent = os.ttyname(slave)
        missing = "/nonexistent/ttyUSB9"
        cases = [
            ((), 2, "this build has no window"),
            (("--auto-set", "on"), 2, "--auto-set on needs --port PATH here"),
            (("--set-time",), 2, "--set-time needs --port PATH here"),
            (("--auto-set", "on", "--port", missing), 1, missing),
            (("--auto-set", "off", "--port", missing), 1, missing),
            (("--set-time", "--force", "--port", missing), 1, missing),
            (("--set-time", "--force", "--port", silent), 1, "did not answer"),
        ]
        for args, status, says in cases:
            with self.subTest(args=args):
                got, out, err = self.run_it(*args)
                self.assertEqual(got, status, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("zorvsetime: "), err)
                if os.geteuid() == 0 or args[:1] != ("--auto-set",):
                    self.assertIn(says, err)


if __name__ == "__main__":
    unittest.main()
