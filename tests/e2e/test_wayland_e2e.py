# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""End-to-end under a real Wayland compositor: the program with FLTK 1.4's Wayland backend and
no X display, in weston (its X11 backend, inside the Xvfb this script is given), against the
simulated radio. Which windows are up is read from the program's own Wayland traffic
(WAYLAND_DEBUG: a toplevel's title and its end); keys go through weston's X11 window as a
person's would; weston-screenshooter takes the pictures.

    test_wayland_e2e.py [--scale N] [--shots FOLDER]

Exit 77 (skipped) where there is no weston or the build's FLTK has no Wayland backend."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
import xdo  # noqa: E402
from harness import (BIN, INFO_TITLE, MAIN_TITLE, NOTICE_HIDE, PORTS_TITLE, RADIO_PORT, RADIO_PORT_NAME,  # noqa: E402
                     SKIP, App, Home, Radio, assert_on_the_second, end, sandbox_problem, wait_until)

OPTIONS = argparse.Namespace(scale=1, shots=None)
# test_app's cases that measure the windows' texts at the screen's scale.
SCALED_TESTS = "App.EveryTextFitsItsBoxAtTheScreensScale:App.PortWindowTheExplanationFitsBetweenListAndClose"
TOPLEVEL = re.compile(r"xdg_toplevel[@#](\d+)\.(set_title|destroy)\((.*)\)")


class Weston:
    """weston on the X display, with a socket of its own; its output is one X window."""

    def __init__(self, scale):
        self.runtime = tempfile.mkdtemp(prefix="zorv-wl-")
        os.chmod(self.runtime, 0o700)
        self.socket = "wayland-zorv"
        self.log = open(os.path.join(self.runtime, "weston.log"), "w+")
        self.proc = subprocess.Popen(
            ["weston", "--backend=x11", "--renderer=pixman", "--debug", "--no-config", f"--socket={self.socket}",
             "--width=1024", "--height=700", f"--scale={scale}"],
            env={**os.environ, "XDG_RUNTIME_DIR": self.runtime}, stdout=self.log, stderr=subprocess.STDOUT)
        try:
            wait_until(lambda: os.path.exists(os.path.join(self.runtime, self.socket)) or self.proc.poll() is not None,
                       20)
            # Found by its class: xdotool does not match the title weston gives it.
            found = self.proc.poll() is None and wait_until(
                lambda: xdo.xdotool("search", "--onlyvisible", "--class", "^Weston Compositor$", check=False).split(),
                20)
            if not found:
                self.log.seek(0)
                raise AssertionError("weston did not come up; its log: " + self.log.read()[-3000:])
            self.window = int(found[0])
        except BaseException:
            self.close()  # a weston that outlived its test would outlive the display too
            raise

    def env(self):
        """A Wayland session without XWayland: no DISPLAY."""
        return {"DISPLAY": None, "WAYLAND_DISPLAY": self.socket, "XDG_RUNTIME_DIR": self.runtime,
                "WAYLAND_DEBUG": "client"}

    def key(self, *names):
        """Real keys, to weston's window, which hands them to the surface with the focus."""
        xdo.focus(self.window)
        xdo.key(*names)

    def screenshot(self, name):
        """weston's whole output as a PNG (kept under --shots)."""
        done = subprocess.run(["weston-screenshooter"], cwd=self.runtime, capture_output=True, text=True,
                              env={**os.environ, "XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.socket},
                              timeout=30)
        shots = sorted(f for f in os.listdir(self.runtime) if f.startswith("wayland-screenshot"))
        if done.returncode != 0 or not shots:
            raise AssertionError(f"weston-screenshooter failed: {done.stderr.strip()}")
        path = os.path.join(self.runtime, name + ".png")
        os.rename(os.path.join(self.runtime, shots[-1]), path)
        if OPTIONS.shots:
            os.makedirs(OPTIONS.shots, exist_ok=True)
            shutil.copy(path, os.path.join(OPTIONS.shots, f"{name}-scale{OPTIONS.scale}.png"))
        return path

    def close(self):
        end(self.proc, gently=True)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


def rgb(png):
    """The picture's raw RGB bytes and its size."""
    convert = xdo.imagemagick("convert")
    size = subprocess.run([convert, png, "-format", "%w %h", "info:"], capture_output=True, text=True, check=True)
    data = subprocess.run([convert, png, "rgb:-"], capture_output=True, check=True).stdout
    return data, tuple(map(int, size.stdout.split()))


class WaylandApp(App):
    """The program on Wayland; its Wayland requests go to a file, read to see its windows."""

    def __init__(self, home, weston, ports):
        # A synchronised clock: the notice of a set radio then hides itself.
        super().__init__(home, ports=ports, capture_errors=True, environ=weston.env(), clock="synchronised")

    def traffic(self):
        self._errors.seek(0)
        return self._errors.read()

    def windows(self):
        """Titles of the toplevels the program has up now."""
        up = {}
        for ident, request, args in TOPLEVEL.findall(self.traffic()):
            if request == "set_title":
                up[ident] = args.strip('"')
            else:
                up.pop(ident, None)
        return sorted(up.values())

    def shows(self, title, timeout):
        return wait_until(lambda: title in self.windows(), timeout, step=0.1)

    def hides(self, title, timeout):
        return wait_until(lambda: title not in self.windows(), timeout, step=0.1)


class WaylandTest(unittest.TestCase):
    def setUp(self):
        self.weston = Weston(OPTIONS.scale)
        self.addCleanup(self.weston.close)
        self.home = Home()
        self.radio = None
        self.app = None

    def tearDown(self):
        if self.app:
            self.app.kill()
        if self.radio:
            self.radio.close()
        self.home.remove()

    def start(self, *radio_args):
        self.radio = Radio(*radio_args)
        self.home.save_port(RADIO_PORT)
        self.app = WaylandApp(self.home.path, self.weston, {RADIO_PORT_NAME: self.radio.path})

    def test_the_window_ticks_sets_the_radio_and_its_notice_comes_and_goes(self):
        self.start()
        self.assertTrue(self.app.shows(MAIN_TITLE, 15), self.app.windows())
        self.assertTrue(self.app.hides(INFO_TITLE, 5), "the connecting notice is gone")
        self.assertTrue(self.radio.wait_for("cat", 1, 5))
        time.sleep(1.0)
        self.assertNotIn(PORTS_TITLE, self.app.windows(), "an answering radio needs no port window")

        # The clock moves on: two pictures a second and a half apart differ.
        first, size = rgb(self.weston.screenshot("main"))
        time.sleep(1.5)
        second, _ = rgb(self.weston.screenshot("main-later"))
        self.assertNotEqual(first, second, "the clock ticks")
        self.assertEqual(size, (1024 * OPTIONS.scale, 700 * OPTIONS.scale), "weston's output at its scale")

        # Enter on "Set Time", which has the focus in the main window.
        self.weston.key("Return")
        self.assertTrue(self.radio.wait_for("set_clock", 1, 5), "the radio is set")
        assert_on_the_second(self.radio.seen("set_clock")[0])
        self.assertTrue(self.app.shows(INFO_TITLE, 5), "the notice says so")
        self.weston.screenshot("notice")
        self.assertTrue(self.app.hides(INFO_TITLE, NOTICE_HIDE + 3), "and hides itself")
        self.assertIn(MAIN_TITLE, self.app.windows())

        # P opens the port window; Escape closes it.
        self.weston.key("p")
        self.assertTrue(self.app.shows(PORTS_TITLE, 5), self.app.windows())
        self.weston.screenshot("ports")
        self.weston.key("Escape")
        self.assertTrue(self.app.hides(PORTS_TITLE, 5))
        self.assertTrue(self.app.running())
        self.assertFalse(self.radio.seen("unknown"))

    def test_a_silent_radio_opens_the_port_window(self):
        self.start("--silent")
        self.assertTrue(self.app.shows(MAIN_TITLE, 15))
        self.assertTrue(self.app.shows(PORTS_TITLE, 5), "shown with the main window: no answer")
        self.assertNotIn(INFO_TITLE, self.app.windows(), "the connecting notice is gone")

    def test_each_text_fits_its_box_at_westons_scale(self):
        # The in-process measure of every label, with FLTK's Wayland backend drawing at weston's
        # output scale (a buffer scale: FLTK's own screen scale stays 1).
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update({k: v for k, v in self.weston.env().items() if v is not None and k != "WAYLAND_DEBUG"})
        done = subprocess.run([os.path.join(BIN, "test_app"), "--gtest_filter=" + SCALED_TESTS], env=env,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:] + done.stderr[-2000:])
        self.assertIn("[  PASSED  ] 2 tests.", done.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--shots")
    OPTIONS.scale, OPTIONS.shots = parser.parse_known_args(namespace=argparse.Namespace())[0].__dict__.values()
    sys.argv = sys.argv[:1] + parser.parse_known_args()[1]
    if not shutil.which("weston"):
        print("SKIP: no weston here", file=sys.stderr)
        sys.exit(SKIP)
    libs = subprocess.run(["ldd", os.path.join(BIN, "zorvsetime")], capture_output=True, text=True).stdout
    if "libwayland-client" not in libs:
        print("SKIP: the build's FLTK has no Wayland backend (FLTK 1.3)", file=sys.stderr)
        sys.exit(SKIP)
    problem = sandbox_problem()
    if problem:
        print(f"{'FAIL' if os.environ.get('CI') else 'SKIP'}: no private /dev: {problem}", file=sys.stderr)
        sys.exit(1 if os.environ.get("CI") else SKIP)
    unittest.main()


if __name__ == "__main__":
    main()
