# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Checks an installed zorvsetime as a user would meet it, against the simulated radio of the
build named by ZORV_BUILD: --version and --help; --set-time --port, which must set the radio
to the second that has just begun; --list-ports in a /dev of its own holding the radio as
ttyUSB0 and a Raspberry Pi's ttyAMA0, described from the Pi's device tree; the window, whose
"Set Time" must reach the radio and which must close cleanly; and, as the unprivileged user
nobody with no port at all, the main window and the port window.

    run_installed.py PROGRAM [EMULATOR...]

EMULATOR runs a program built for another architecture (qemu-aarch64, qemu-arm), called
explicitly so that no binfmt_misc registration is needed. Run on the display tests/xrun gives."""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdo  # noqa: E402
from harness import (MAIN_TITLE, PORTS_TITLE, RADIO_PORT, RADIO_PORT_NAME, SET_TIME, VERSION, App, Home,  # noqa: E402
                     Radio, in_sandbox, run_tests)

PROGRAM = []  # the emulator, if any, and the program: from the command line
# An emulated program starts and draws far slower than a native one.
START_S = 60


def run(*args, env=None):
    return subprocess.run([*PROGRAM, *args], capture_output=True, text=True, timeout=60, env=env)


def pi_sysfs(root):
    """A Raspberry Pi's device tree as /sys shows it: the PL011 UART ttyAMA0, which the device
    tree aliases serial1 and wires to the Bluetooth chip, and a CH340 on USB as ttyUSB0."""
    def write(rel, text):
        os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
        with open(os.path.join(root, rel), "w") as f:
            f.write(text)

    def tty(name, device):
        own = f"{device}/tty/{name}"
        write(f"{own}/dev", "204:64\n")
        os.symlink("../../../" + os.path.basename(device), os.path.join(root, own, "device"))
        os.makedirs(os.path.join(root, "class/tty"), exist_ok=True)
        os.symlink("../../" + own, os.path.join(root, "class/tty", name))

    uart = "devices/platform/soc/fe201000.serial"
    tty("ttyAMA0", uart)
    write("firmware/devicetree/base/soc/serial@7e201000/bluetooth/compatible", "brcm,bcm43438-bt\0")
    write("firmware/devicetree/base/aliases/serial1", "/soc/serial@7e201000\0")
    os.symlink("../../../../firmware/devicetree/base/soc/serial@7e201000", os.path.join(root, uart, "of_node"))
    usb = "devices/platform/scb/fd500000.pcie/pci0000:00/0000:00:00.0/0000:01:00.0/usb1/1-1/1-1.3"
    for name, text in {"idVendor": "1a86", "idProduct": "7523", "manufacturer": "QinHeng Electronics",
                       "product": "USB Serial"}.items():
        write(f"{usb}/{name}", text + "\n")
    tty("ttyUSB0", f"{usb}/1-1.3:1.0/ttyUSB0")


class InstalledProgram(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.radio = Radio()
        self.app = None

    def tearDown(self):
        if self.app:
            self.app.kill()
        self.radio.close()
        self.home.remove()

    def assert_set_in_the_second_it_names(self, count):
        self.assertTrue(self.radio.wait_for("set_clock", count, 10), self.radio.seen())
        for ev in self.radio.seen("set_clock"):
            self.assertRegex(ev["bytes"], r"^T\d{10}$")
            self.assertEqual(ev["seconds"], int(ev["at"]), f"arrived in the second it names: {ev}")
        self.assertFalse(self.radio.seen("unknown"))

    def test_version_and_help(self):
        version = run("--version")
        self.assertEqual((version.returncode, version.stdout, version.stderr), (0, f"zorvsetime {VERSION}\n", ""))
        usage = run("--help")
        self.assertEqual(usage.returncode, 0, usage.stderr)
        for option in ("--set-time", "--port PATH", "--force", "--list-ports", "--version"):
            self.assertIn(option, usage.stdout)

    def test_set_time_with_a_port_sets_the_radio(self):
        # --force: this machine's clock is not synchronised, and the check of that is the
        # command line's own test.
        done = run("--set-time", "--port", self.radio.path, "--force", env=dict(os.environ, HOME=self.home.path))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(self.radio.seen("cat")), 1)
        self.assert_set_in_the_second_it_names(1)
        named = self.radio.seen("set_clock")[0]["utc"]
        self.assertIn(f"Radio clock set to {named} UTC", done.stdout)
        self.assertFalse(os.path.exists(self.home.prefs), "--port leaves the settings alone")

    def test_list_ports_names_the_radio_and_the_boards_own_port(self):
        sysfs = os.path.join(self.home.path, "sys")
        pi_sysfs(sysfs)
        far_end, board_port = os.openpty()
        try:
            ports = {RADIO_PORT_NAME: self.radio.path, "ttyAMA0": os.ttyname(board_port)}
            done = subprocess.run(in_sandbox([*PROGRAM, "--list-ports"], ports, sysfs), capture_output=True,
                                  text=True, timeout=60)
        finally:
            os.close(board_port)
            os.close(far_end)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "/dev/ttyAMA0\tthe board's own serial port (serial1, wired to its Bluetooth)\n"
                                      f"{RADIO_PORT}\tQinHeng Electronics USB Serial (1a86:7523)\n")
        self.assertEqual(done.stderr, "")

    def test_window_sets_the_radio_and_closes_cleanly(self):
        self.home.save_port(RADIO_PORT)
        self.app = App(self.home.path, ports={RADIO_PORT_NAME: self.radio.path}, program=PROGRAM)
        main = xdo.find_window(MAIN_TITLE, START_S)
        self.assertTrue(self.radio.wait_for("cat", 1, 10))
        xdo.click(main, *SET_TIME)
        self.assert_set_in_the_second_it_names(1)
        xdo.close_window(main)
        self.assertEqual(self.app.wait(30), 0)
        self.assertEqual(self.home.entries(), {"version": VERSION, "serial_port": RADIO_PORT})

    def test_as_another_user_without_ports_both_windows_show(self):
        os.chown(self.home.path, pwd.getpwnam("nobody").pw_uid, -1)
        user = ["setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups", "--"]
        self.app = App(self.home.path, program=[*user, *PROGRAM])
        xdo.find_window(MAIN_TITLE, START_S)
        xdo.find_window(PORTS_TITLE, 10)  # no radio answered
        self.assertTrue(self.app.running())
        self.assertTrue(os.path.isdir(self.home.data), "the settings folder was made")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: run_installed.py PROGRAM [EMULATOR...]")
    PROGRAM[:] = [*sys.argv[2:], sys.argv[1]]
    del sys.argv[1:]
    if os.geteuid() != 0:
        sys.exit("run_installed: running the program as the user nobody needs root")
    run_tests(needs_sandbox=True)
