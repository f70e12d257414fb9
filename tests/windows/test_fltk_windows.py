# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""FLTK's source as an input of the Windows build (tools/fltk-windows, and the Windows
configuration that runs it): where the tarball is looked for, and what a missing, damaged or
unusable one gives: one line naming the file and what is wrong, and nothing left behind that a
later build could take for FLTK. No FLTK is built here: every tarball is refused before that."""
import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
NAME = "fltk-1.4.3-source.tar.gz"


class FltkForWindows(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="zorv-fltk-")
        # A checkout two folders down, as a worktree sits below the folder that holds shared/.
        self.checkout = os.path.join(self.tmp, "wt", "one", "zorvsetime")
        for rel in ("tools/fltk-windows", "cmake/mingw-w64-x86_64.cmake"):
            os.makedirs(os.path.dirname(os.path.join(self.checkout, rel)), exist_ok=True)
            shutil.copy(os.path.join(SOURCE, rel), os.path.join(self.checkout, rel))
        self.build = os.path.join(self.checkout, "build-win")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_tool(self, **env):
        environ = {k: v for k, v in os.environ.items() if not k.startswith("ZORV_FLTK_")}
        environ.update(env)
        return subprocess.run(["sh", os.path.join(self.checkout, "tools", "fltk-windows"), self.build],
                              capture_output=True, text=True, env=environ, timeout=60)

    def tarball(self, folder, data):
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, NAME)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def assert_one_line(self, done, status, *said):
        self.assertEqual(done.returncode, status, done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        for text in said:
            self.assertIn(text, done.stderr)
        left = [n for n in os.listdir(self.build) if n.startswith("fltk-1.4.3-win64")]
        self.assertEqual(left, [], "nothing a later build could take for FLTK")

    def test_a_missing_tarball_says_where_to_get_fltk(self):
        beside = os.path.join(self.tmp, "wt", "one", "shared", "third-party", NAME)
        named = os.path.join(self.tmp, "elsewhere", NAME)
        for what, env, path in (("the default, beside the checkout", {}, beside),
                                ("named with ZORV_FLTK_SOURCE", {"ZORV_FLTK_SOURCE": named}, named)):
            with self.subTest(what):
                self.assert_one_line(self.run_tool(**env), 3, path + " is missing", "ZORV_FLTK_SOURCE=PATH",
                                     "MSYS2", "vcpkg")

    def test_a_damaged_tarball_is_refused_with_both_checksums(self):
        good = os.urandom(4096)
        vouched = hashlib.sha256(good).hexdigest()
        cases = (("truncated", good[:2048], vouched), ("one byte changed", good[:100] + b"?" + good[101:], vouched),
                 ("empty", b"", vouched), ("not the release this project is built with", good, None))
        for what, data, sha in cases:
            with self.subTest(what):
                # Found by looking up from the checkout: shared/ is two folders above it.
                path = self.tarball(os.path.join(self.tmp, "shared", "third-party"), data)
                done = self.run_tool(**({"ZORV_FLTK_SHA256": sha} if sha else {}))
                self.assert_one_line(done, 1, path + " is not the FLTK source expected")
                self.assertRegex(done.stderr, "its sha256 is %s, not %s$" % (hashlib.sha256(data).hexdigest(),
                                                                             sha or "[0-9a-f]{64}"))

    def test_a_tarball_that_cannot_be_built_leaves_nothing(self):
        # The checksum the user vouches for, of a file that is no tarball: the build stops.
        data = b"not a tarball\n"
        path = self.tarball(os.path.join(self.tmp, "elsewhere"), data)
        done = self.run_tool(ZORV_FLTK_SOURCE=path, ZORV_FLTK_SHA256=hashlib.sha256(data).hexdigest())
        # The progress line, then the failure's.
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertRegex(done.stderr.splitlines()[-1], r"^zorvsetime: FLTK's cross-build failed \(unpacking .*\): see ")
        self.assertEqual([n for n in os.listdir(self.build) if n.startswith("fltk-1.4.3-win64")], [])

    def test_the_windows_configuration_stops_with_the_line(self):
        missing = os.path.join(self.tmp, "nowhere", NAME)
        done = subprocess.run(["cmake", "-S", SOURCE, "-B", os.path.join(self.tmp, "configured"),
                               "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(SOURCE, "cmake", "mingw-w64-x86_64.cmake"),
                               "-DZORV_FLTK_SOURCE=" + missing], capture_output=True, text=True, timeout=300)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("zorvsetime: the Windows build needs FLTK 1.4.3's source, and " + missing + " is missing",
                      done.stderr)


if __name__ == "__main__":
    unittest.main()
