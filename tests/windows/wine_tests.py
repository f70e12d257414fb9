# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""The Windows programs under Wine, against simulated radios on COM ports: the cross-built
tests of the serial device; the command line; and, given the installer, the program as a
Windows user gets it: installed silently, its windows and settings, its folder on the
machine's PATH, installed again over itself, uninstalled; the same with a PATH longer than
the installer's strings; then installed and uninstalled by hand, page by page. Without the
installer the command line checked is the build's.

    wine_tests.py NATIVE-BUILD WINDOWS-BUILD [SETUP.EXE]

NATIVE-BUILD gives the simulated radio and the window closer. Run it through
tests/windows/run-under-wine, which gives it a private mount namespace and a display. With
ZORV_SIGN_CA=PEM (and ZORV_OTHER_CA=PEM) the installer and the programs it installs must be
signed by a certificate of that CA (and not verify against the other)."""
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    os.environ["ZORV_BUILD"] = os.path.abspath(sys.argv[1])
    WINDOWS_BUILD = os.path.abspath(sys.argv[2])
    SETUP = os.path.abspath(sys.argv[3]) if len(sys.argv) == 4 else None
    del sys.argv[1:]
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "pylib"))
import xdo  # noqa: E402
from harness import (DATA_FOLDER, INFO_TITLE, MAIN_TITLE, NOTICE, PORT_ARROW, PORTS_TITLE, SET_TIME,  # noqa: E402
                     SETTINGS_HEADER, VERSION, Home, Radio, assert_on_the_second, end, prefs_text, wait_for,
                     wait_until)
from wine import Wine, cover_serial_devices  # noqa: E402

PRODUCT = "ZORV Set Time"
INSTALL_DIR = "C:\\Program Files\\" + PRODUCT
INSTALLED = ("zorvsetime.exe", "zorvsetime.com", "README.txt", "LICENSE.txt", "uninstall.exe", "locale")
UNINSTALL_KEY = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
SHORTCUTS = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"
ENVIRONMENT_KEY = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"
SETUP_TITLE = f"{PRODUCT} {VERSION} Setup"
UNINSTALL_TITLE = f"{PRODUCT} {VERSION} Uninstall"
SETTINGS_KEPT = "%USERPROFILE%\\ubitx.files"
# COM ports from 5 up: Wine gives the lower numbers to ports it finds itself.
ANSWERING, SILENT = 5, 6
# A windowed program under Wine takes some seconds to show its first window.
START_S = 30
# The port the watcher's radio appears on, as a driver lists it.
WATCHED = 7
SERIALCOMM = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM"
RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
# The watcher's bounds: from the device's word, and from its appearing with no word at all.
AFTER_WORD_S, AFTER_RESCAN_S = 3.0, 5.0

wine = None
radios = {}
# The machine's PATH before the first install: (as the registry holds it, as text).
original_path = None


def setUpModule():
    global wine, original_path
    # Cleanups rather than tearDownModule: they run also when this set-up fails half-way.
    unittest.addModuleCleanup(cover_serial_devices())
    wine = Wine()
    unittest.addModuleCleanup(wine.close)
    for number, args in ((ANSWERING, ()), (SILENT, ("--silent",))):
        radios[number] = Radio(*args)
        unittest.addModuleCleanup(radios[number].close)
        wine.link_com(number, radios[number].path)
    # Before the first open: every COM port must lead to a radio here or to a covered node.
    ours = {r.path for r in radios.values()}
    for com, target in wine.com_links().items():
        if target not in ours and os.path.exists(target) and (os.path.getsize(target) or not os.path.isfile(target)):
            raise RuntimeError(f"{com} leads to {target}, a device of this machine")
    original_path = (machine_path_raw(), machine_path())


def machine_path_raw():
    """The machine's PATH exactly as the registry holds it, type and bytes: its value in
    `reg export` (hex(2):... for an expandable string)."""
    target = "C:\\zorv-environment.reg"
    status, _, err = wine.run(["reg", "export", ENVIRONMENT_KEY, target, "/y"])
    if status != 0:
        raise RuntimeError(f"reg export failed: {err}")
    with open(wine.unix_path(target), encoding="utf-16") as f:
        text = f.read().replace("\\\n", "")
    for line in text.splitlines():
        if line.lower().startswith('"path"='):
            return line.split("=", 1)[1].replace(" ", "")
    return None


def machine_path():
    """The machine's PATH as text."""
    raw = machine_path_raw()
    if raw.startswith("hex(2):"):
        return bytes(int(b, 16) for b in raw[7:].split(",") if b).decode("utf-16-le").rstrip("\0")
    return raw.strip('"').replace("\\\\", "\\")


def set_machine_path(text):
    status, _, err = wine.run(["reg", "add", ENVIRONMENT_KEY, "/v", "PATH", "/t", "REG_EXPAND_SZ", "/d", text, "/f"])
    if status != 0:
        raise RuntimeError(f"reg add failed: {err}")


def zorvsetime_elsewhere():
    """`zorvsetime --version` in cmd, in a folder that is not the program's: (status, output)."""
    status, out, err = wine.run(["cmd", "/c", "cd /d C:\\users && zorvsetime --version"])
    return status, out + err


def uninstall_silently(test):
    """Runs the uninstaller as Apps does without a word, and waits until it is done."""
    entry = wine.reg_values(UNINSTALL_KEY + "\\zorvsetime")
    folder = wine.unix_path(entry["InstallLocation"])
    # As Apps runs it: the entry's own command, '"FOLDER\\uninstall.exe" /S'.
    program, args = re.fullmatch(r'"([^"]+)" (.*)', entry["QuietUninstallString"]).groups()
    status, _, err = wine.run([program, *args.split()], timeout=120)
    test.assertEqual(status, 0, err)
    # The uninstaller copies itself away and works from there: wait for it.
    test.assertTrue(wait_until(lambda: not os.path.exists(folder), 30), "the program's folder is gone")


def set_clock_in_its_second(test, radio, before=0):
    """Checks that the radio, which had `before` "T" commands, got one more, on the second it
    names, and nothing it could not read."""
    test.assertTrue(wait_until(lambda: len(radio.seen("set_clock")) == before + 1, 10), radio.seen())
    assert_on_the_second(radio.seen("set_clock")[-1])
    test.assertFalse(radio.seen("unknown"))


class CrossBuiltTests(unittest.TestCase):
    def test_serial_device_and_wait_tests_pass_under_wine(self):
        for name in ("test_serial_rules", "test_serial_win", "test_wait_win", "test_device_text"):
            with self.subTest(name):
                status, out, err = wine.run([os.path.join(WINDOWS_BUILD, "bin", name + ".exe")], timeout=300,
                                            env={"ZORV_COM": f"COM{ANSWERING}"})
                print(f"--- {name} (Wine)\n{out}{err}", end="")
                self.assertEqual(status, 0)


class CommandLine(unittest.TestCase):
    """The command line as a script or Task Scheduler runs it: PROGRAM, from the build or as
    installed; READS_SETTINGS says whether it has the settings reader (the windowed build's)."""
    PROGRAM = None
    READS_SETTINGS = False

    def run_program(self, *args):
        status, out, err = wine.run([self.PROGRAM, *args], timeout=30)
        print(f"zorvsetime {' '.join(args)} -> {status}: {(out + err).strip()}")
        return status, out, err

    def test_set_time_with_a_port(self):
        radio = radios[ANSWERING]
        cat, sets = len(radio.seen("cat")), len(radio.seen("set_clock"))
        status, out, err = self.run_program("--set-time", "--port", f"COM{ANSWERING}", "--force")
        self.assertEqual(status, 0, err)
        set_clock_in_its_second(self, radio, sets)
        self.assertEqual(len(radio.seen("cat")), cat + 1)
        self.assertIn(f"Radio clock set to {radio.seen('set_clock')[-1]['utc']} UTC", out)

    def test_failures_and_usage(self):
        no_port = 1 if self.READS_SETTINGS else 2  # no port saved; or --port is needed
        if self.READS_SETTINGS:
            shutil.rmtree(os.path.join(wine.profile(), DATA_FOLDER), ignore_errors=True)
        cases = [((f"--set-time", "--port", f"COM{SILENT}", "--force"), 1, "the radio did not answer"),
                 (("--set-time", "--port", "COM9", "--force"), 1, "COM9"),
                 (("--set-time",), no_port, "--port"),
                 (("--no-such-option",), 2, "--no-such-option"),
                 # A watcher is registered for a COM port only.
                 (("--auto-set", "on", "--port", "/dev/ttyUSB0"), 1, "takes the radio's COM port on Windows"),
                 (("--watch",), 2, "--watch needs --port COMn"),
                 # Windows words: a COM port's name, not a path.
                 (("--set-time", "--port"), 2, "option '--port' needs a COM port's name (COMn)"),
                 (("--trust-clock", "maybe"), 2, "option '--trust-clock' takes on or off")]
        for args, want, said in cases:
            with self.subTest(args=args):
                status, out, err = self.run_program(*args)
                self.assertEqual(status, want, err)
                self.assertIn(said, err)
                self.assertEqual(len(err.splitlines()), 1, "one line says why")
        self.assertFalse(radios[SILENT].seen("set_clock"), "nothing is set on a radio that did not answer")

    def test_a_refusal_in_the_users_language(self):
        # Wine gives the user the UI language of the Unix locale it starts in. A batch file
        # clears the Windows environment of the variables libintl would read first, so that the
        # language comes from Windows' own setting, as on a German PC.
        program = self.PROGRAM if "\\" in self.PROGRAM else wine.run(["winepath", "-w", self.PROGRAM])[1].strip()
        lines = [f"set {name}=" for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")]
        with open(wine.drive_c("refuse.bat"), "w", newline="\r\n") as bat:
            bat.write("@echo off\n" + "\n".join(lines) + f'\n"{program}" --set-time --port COM9 --force\n')
        said = {}
        for lang in ("de_DE.UTF-8", "C.UTF-8"):
            status, out, err = wine.run(["cmd", "/c", "C:\\refuse.bat"], timeout=30, env={"LANG": lang, "LC_ALL": lang})
            print(f"zorvsetime --set-time --port COM9 --force, for a {lang} user -> {status}: {(out + err).strip()}")
            said[lang] = err
        self.assertIn("COM9 ist nicht vorhanden", said["de_DE.UTF-8"], "German, in UTF-8")
        self.assertIn("Funkgerät", said["de_DE.UTF-8"])
        self.assertIn("COM9 is not there", said["C.UTF-8"])

    def test_list_ports_version_and_help(self):
        status, out, _ = self.run_program("--list-ports")
        self.assertEqual(status, 0)
        listed = [line.split("\t")[0] for line in out.splitlines()]
        self.assertIn(f"COM{ANSWERING}", listed)
        self.assertIn(f"COM{SILENT}", listed)
        self.assertEqual(self.run_program("--version")[:2], (0, f"zorvsetime {VERSION}\n"))
        status, usage, _ = self.run_program("--help")
        self.assertEqual(status, 0)
        for option in ("--set-time", "--port COMn", "--force", "--list-ports", "--trust-clock on", "--version"):
            self.assertIn(option, usage)
        self.assertNotIn("PATH", usage)
        # Without its time service (Wine has none) the system does not say whether its clock is
        # synchronised, so nothing is refused for it; a watcher sets the radio when it is plugged in.
        self.assertNotIn("refused", usage)
        self.assertIn("--auto-set on", usage)
        self.assertIn("for this user", usage)


def program_dir():
    """The Windows folder of the programs under test: as installed, or the build's."""
    return INSTALL_DIR if SETUP else wine.run(["winepath", "-w", os.path.join(WINDOWS_BUILD, "bin")])[1].strip()


def windowed_build():
    """Whether the build under test has the windowed program (and its console twin, the .com)."""
    return bool(SETUP) or os.path.exists(os.path.join(WINDOWS_BUILD, "bin", "zorvsetime.com"))


def console_program():
    """The command line under test: the .com beside the windowed program, or the build without
    a window's own program."""
    return program_dir() + ("\\zorvsetime.com" if windowed_build() else "\\zorvsetime.exe")


class TimeService(unittest.TestCase):
    """The clock's health from the time service, through the tests' stand-in w32time.dll put
    in the prefix's system32 (Wine has none), where the program shipped looks for it; each of
    its answers in turn."""

    @classmethod
    def setUpClass(cls):
        cls.dll = os.path.join(wine.prefix, "drive_c", "windows", "system32", "w32time.dll")
        shutil.copy(os.path.join(WINDOWS_BUILD, "test-dlls", "w32time.dll"), cls.dll)

    @classmethod
    def tearDownClass(cls):
        os.remove(cls.dll)

    def run_program(self, answer, *args):
        status, out, err = wine.run([console_program(), *args], timeout=30,
                                    env={"ZORV_W32TIME": answer})
        print(f"[{answer}] zorvsetime {' '.join(args)} -> {status}: {(out + err).strip()}")
        return status, out, err

    def test_each_answer_gives_its_sentence_and_the_gate(self):
        def refused(source):
            return ("zorvsetime: the Windows time service says this computer's clock is not synchronised (its time "
                    f"source: {source}), so the radio would copy a wrong time: if another program keeps the clock "
                    "(Meinberg NTP, a GPS time program), give --force to set the radio anyway, or trust this "
                    "computer's clock from now on with zorvsetime --trust-clock on; otherwise wait until the service "
                    "has synchronised it.\n")
        source = "time.example.org,0x9"
        synced = f"System clock synchronised, estimated error 12 ms; last synchronised 12 minutes ago from {source}\n"
        unsynced = "System clock NOT synchronised: the radio would copy a wrong time"
        down = ("System clock state unknown: the Windows time service is not running, so this program cannot tell "
                "whether the clock is synchronised (another time program may keep it)\n")
        cases = [  # answer, --force, status, standard output's first line, standard error
            ("synchronised", False, 0, synced, ""),
            ("unsynchronised", False, 1, "", refused(source)),
            ("unsynchronised", True, 0, unsynced + f"; last synchronised 12 minutes ago from {source}; "
                                       "setting the radio all the same, as --force asks\n", ""),
            ("large-error", False, 1, "", refused(source)),
            # A service that keeps the time from the computer's own clock synchronises nothing.
            ("local-cmos", False, 1, "", refused("Local CMOS Clock")),
            # A last synchronisation ahead of the clock (stepped back since), or none: no age.
            ("stepped-back", False, 0, f"System clock synchronised, estimated error 12 ms; time source {source}\n", ""),
            ("never", False, 0, f"System clock synchronised, estimated error 12 ms; time source {source}\n", ""),
            # Every failure of the call alike: the service is stopped, or another program keeps
            # the clock. Nothing is refused, and the run says why it cannot tell.
            ("failure", False, 0, down, ""),
            ("failure-1722", False, 0, down, ""),
            # A record of another layout: unknown, said by nobody on every run.
            ("small-size", False, 0, "Radio clock set to", ""),
        ]
        radio = radios[ANSWERING]
        for answer, force, want, first, err_text in cases:
            with self.subTest(answer=answer, force=force):
                sets = len(radio.seen("set_clock"))
                args = ["--set-time", "--port", f"COM{ANSWERING}"] + (["--force"] if force else [])
                status, out, err = self.run_program(answer, *args)
                self.assertEqual(status, want, err)
                # (Wine's QueryDosDevice does not know a linked port, so a refusal under Wine also
                # says that the port is not there: the refusal is the last line.)
                self.assertTrue(err.endswith(err_text), err)
                self.assertTrue(out.startswith(first), out)
                if want == 0:
                    set_clock_in_its_second(self, radio, sets)
                else:
                    time.sleep(0.5)
                    self.assertEqual(len(radio.seen("set_clock")), sets, "nothing set on a refused run")

    def test_a_w32time_beside_the_program_is_never_loaded(self):
        """Only system32's: one planted in the program's folder (an unpacked zip's, which anyone
        may be able to write to) is not run, and the state stays unknown."""
        beside = os.path.join(wine.unix_path(program_dir()), "w32time.dll")
        os.rename(self.dll, beside)
        try:
            self.assertIn("System clock state unknown.",
                          self.run_program("unsynchronised", "--auto-set", "status")[1])
        finally:
            os.rename(beside, self.dll)

    def test_a_clock_the_user_trusts_is_set_whatever_the_service_says(self):
        self.addCleanup(self.run_program, "synchronised", "--trust-clock", "off")
        status, out, _ = self.run_program("unsynchronised", "--trust-clock", "on")
        self.assertEqual(status, 0)
        self.assertIn("This computer's clock is trusted from now on", out)
        radio = radios[ANSWERING]
        sets = len(radio.seen("set_clock"))
        status, out, err = self.run_program("unsynchronised", "--set-time", "--port", f"COM{ANSWERING}")
        self.assertEqual(status, 0, err)
        self.assertTrue(out.startswith("System clock trusted, as chosen with zorvsetime --trust-clock on, though the "
                                       "Windows time service says it is not synchronised\n"), out)
        set_clock_in_its_second(self, radio, sets)
        # Off: the service's word counts again, and the setting's key is gone with it.
        self.assertEqual(self.run_program("unsynchronised", "--trust-clock", "off")[0], 0)
        self.assertEqual(self.run_program("unsynchronised", "--set-time", "--port", f"COM{ANSWERING}")[0], 1)
        self.assertNotEqual(wine.run(["reg", "query", "HKCU\\Software\\zorvsetime"])[0], 0)

    def test_help_and_status_say_what_the_service_says(self):
        self.assertIn("refused while the system clock is not synchronised",
                      self.run_program("synchronised", "--help")[1])
        self.assertIn("System clock synchronised, estimated error 12 ms; last synchronised 12 minutes ago",
                      self.run_program("synchronised", "--auto-set", "status")[1])
        self.assertIn("System clock NOT synchronised", self.run_program("unsynchronised", "--auto-set", "status")[1])
        # Where the service does not answer, what is known.
        for answer in ("failure", "failure-1722"):
            self.assertIn("System clock state unknown: the Windows time service is not running",
                          self.run_program(answer, "--auto-set", "status")[1])


class Watcher(unittest.TestCase):
    """--auto-set on/off/status and the watcher they register, with the radio's port made to
    appear and go as its driver would: a COM link, and its SERIALCOMM value."""

    def setUp(self):
        self.radio = None
        self.addCleanup(self.unplug)
        self.addCleanup(lambda: self.program("--auto-set", "off"))

    def program(self, *args, timeout=60):
        status, out, err = wine.run([program_dir() + "\\zorvsetime.com", *args], timeout=timeout)
        print(f"zorvsetime {' '.join(args)} -> {status}: {(out + err).strip()}")
        return status, out, err

    def plug(self, word=False):
        """The radio's adapter plugged in; returns when its port is listed."""
        self.radio = Radio()
        wine.link_com(WATCHED, self.radio.path)
        wine.reg_set(SERIALCOMM, f"\\Device\\TestSerial{WATCHED}", f"COM{WATCHED}")
        listed = time.time()
        if word:
            self.say("arrival")
        return listed

    def say(self, *what):
        """The driver's device-change message, broadcast to the program's hidden windows."""
        status, _, _ = wine.run([os.path.join(WINDOWS_BUILD, "bin", "send-devicechange.exe"), *what], timeout=30)
        self.assertEqual(status, 0, "a hidden window of the program is there to hear it")

    def unplug(self, word=False):
        wine.reg_delete(SERIALCOMM, f"\\Device\\TestSerial{WATCHED}")
        link = os.path.join(wine.prefix, "dosdevices", f"com{WATCHED}")
        if os.path.lexists(link):
            os.remove(link)
        if self.radio:
            self.radio.close()
            self.radio = None
        if word:
            self.say("remove")

    def watchers(self):
        return wine.processes("zorvsetime.exe", "--watch")

    def assert_set_within(self, since, bound, count=1):
        self.assertTrue(self.radio.wait_for("set_clock", count, bound + 10), self.radio.seen())
        cat, done = self.radio.seen("cat")[count - 1], self.radio.seen("set_clock")[count - 1]
        assert_on_the_second(done)
        print(f"set {done['at'] - since:.2f} s after the port appeared (bound {bound} s)")
        self.assertLessEqual(done["at"] - since, bound, f"set {done['at'] - since:.2f} s after the port appeared")
        self.assertLess(cat["at"], done["at"], "the CAT-mode command first")

    def test_a_radio_plugged_in_later_is_set_within_the_bounds(self):
        status, out, err = self.program("--auto-set", "on", "--port", f"COM{WATCHED}")
        self.assertEqual(status, 0, err)
        self.assertIn(f"COM{WATCHED} is not there now", out)
        entry = wine.reg_values(RUN_KEY)["zorvsetime"]
        self.assertRegex(entry, rf'^"[^"]+\\zorvsetime\.exe" --watch --port COM{WATCHED}$')
        self.assertTrue(wait_until(lambda: len(self.watchers()) == 1, 10), "the watcher runs from now on")
        # No word from the system: the rescan finds it.
        self.assert_set_within(self.plug(), AFTER_RESCAN_S)
        self.unplug()
        time.sleep(3)  # seen gone by a rescan
        # With the device's word.
        self.assert_set_within(self.plug(word=True), AFTER_WORD_S)
        # A second watcher for this user ends at once, and the first one goes on.
        started = time.monotonic()
        status, _, _ = wine.run([entry.split('"')[1], "--watch", "--port", f"COM{WATCHED}"], timeout=30)
        self.assertEqual(status, 0)
        self.assertLess(time.monotonic() - started, 5)
        self.assertEqual(len(self.watchers()), 1)
        status, out, _ = self.program("--auto-set", "status")
        self.assertIn("The watcher is running now.", out)
        self.assertRegex(out, rf"It last set the radio at \d{{4}}-\d\d-\d\d \d\d:\d\d:\d\d UTC on COM{WATCHED}\.")
        # Off: no entry, no watcher.
        status, out, err = self.program("--auto-set", "off")
        self.assertEqual(status, 0, err)
        self.assertIn("The watcher has ended.", out)
        self.assertNotIn("zorvsetime", wine.reg_values(RUN_KEY) or {})
        self.assertEqual(self.watchers(), [])
        self.assertEqual(self.program("--auto-set", "off")[1], "No watcher is registered for this user: nothing changed.\n")

    def test_on_sets_a_radio_that_is_there_and_every_sets_it_again(self):
        self.plug()
        status, out, err = self.program("--auto-set", "on", "--port", f"COM{WATCHED}", "--every", "1")
        self.assertEqual(status, 0, err)
        self.assertIn("set again every minute", out)
        self.assertRegex(out, r"The watcher set the radio at .* UTC on COM7\.")
        self.assertEqual(len(self.radio.seen("set_clock")), 1)
        first = self.radio.seen("set_clock")[0]["at"]
        self.assertTrue(self.radio.wait_for("set_clock", 2, 75), "set again a minute later")
        again = self.radio.seen("set_clock")[1]
        assert_on_the_second(again)
        self.assertAlmostEqual(again["at"] - first, 60, delta=4)

    def test_every_minute_the_window_sets_the_radio_it_holds_and_the_watcher_after_it(self):
        self.plug()
        status, _, err = self.program("--auto-set", "on", "--port", f"COM{WATCHED}", "--every", "1")
        self.assertEqual(status, 0, err)
        self.assertEqual(len(self.radio.seen("set_clock")), 1, "the watcher set it now")
        Home(wine.profile()).save_port(f"COM{WATCHED}")
        app = wine.start([program_dir() + "\\zorvsetime.exe"])
        self.addCleanup(end, app)
        main = xdo.find_window(MAIN_TITLE, START_S)
        self.assertTrue(self.radio.wait_for("cat", 2, 30), "the window connected")
        opened = time.time()
        # The window holds the port: it sets the radio again a minute after the last set.
        self.assertTrue(self.radio.wait_for("set_clock", 2, 100), self.radio.seen())
        print(f"set again {self.radio.seen('set_clock')[1]['at'] - opened:.1f} s after the window connected")
        self.assertLess(self.radio.seen("set_clock")[1]["at"] - opened, 100)
        self.assertEqual(len(self.radio.seen("cat")), 2, "the watcher left the port to the window")
        xdo.close_window(main)
        self.assertEqual(app.wait(15), 0)
        closed = time.time()
        # Closed: the watcher sets it, --every's minute after the window's set.
        self.assertTrue(self.radio.wait_for("set_clock", 3, 100), self.radio.seen())
        self.assertGreater(self.radio.seen("cat")[-1]["at"], closed, "the watcher opened the port itself")
        sets = [s["at"] for s in self.radio.seen("set_clock")]
        print("sets", [f"{b - a:.1f}" for a, b in zip(sets, sets[1:])], "s apart")
        for a, b in zip(sets, sets[1:]):
            self.assertGreaterEqual(b - a, 30, "never two sets within 30 s")

    def test_the_window_holding_the_port_keeps_it(self):
        self.plug()
        Home(wine.profile()).save_port(f"COM{WATCHED}")
        app = wine.start([program_dir() + "\\zorvsetime.exe"])
        self.addCleanup(end, app)
        main = xdo.find_window(MAIN_TITLE, START_S)
        self.assertTrue(self.radio.wait_for("cat", 1, 10), "the window connected")
        time.sleep(1)
        status, out, err = self.program("--auto-set", "on", "--port", f"COM{WATCHED}")
        self.assertEqual(status, 0, err)
        self.assertIn(f"window holds COM{WATCHED}", out)
        # An explicit --set-time beside it: the radio is set, or the status is not 0 (it is 3:
        # the window sets the radio, this run sent nothing).
        sets = len(self.radio.seen("set_clock"))
        status, out, err = self.program("--set-time", "--port", f"COM{WATCHED}")
        self.assertTrue(status != 0 or len(self.radio.seen("set_clock")) > sets, out + err)
        self.assertEqual(status, 3, out + err)
        self.assertIn("nothing was sent from here", err)
        # Four rescans and more: it never opens the port the window holds, nor tries again.
        time.sleep(9)
        self.assertEqual(len(self.radio.seen("cat")), 1, self.radio.seen())
        self.assertFalse(self.radio.seen("unknown"))
        self.assertEqual(len(self.watchers()), 1)
        self.assertIn("The watcher is running now.", self.program("--auto-set", "status")[1])
        xdo.close_window(main)
        self.assertEqual(app.wait(15), 0)

    def test_the_window_lists_a_port_that_arrives_connects_to_it_and_drops_it_when_removed(self):
        Home(wine.profile()).save_port(f"COM{WATCHED}")
        app = wine.start([program_dir() + "\\zorvsetime.exe"])
        self.addCleanup(end, app)
        main = xdo.find_window(MAIN_TITLE, START_S)
        ports = xdo.find_window(PORTS_TITLE, 10)  # the saved port is not there
        xdo.wait_drawn(ports)

        # Under Wine the list opens inside the port window, below its input field and beside the
        # line. Its first four rows, as they read: COM1 (Wine's own), COM5, COM6, NONE, with COM7
        # among them while it is there. (The list's height may lag a rescan, so only the rows.)
        below_input = (90, 32, 235, 64)

        def open_list():
            closed = xdo.pixels(ports, *below_input)
            xdo.click(ports, *PORT_ARROW)
            self.assertTrue(wait_until(lambda: xdo.pixels(ports, *below_input) != closed, 5), "the list opens")
            time.sleep(0.3)
            shown = xdo.pixels(ports, *below_input)
            xdo.click(ports, *PORT_ARROW)  # a click beside the open list closes it
            self.assertTrue(wait_until(lambda: xdo.pixels(ports, *below_input) != shown, 5), "the list closes")
            return shown

        absent = open_list()
        plugged = self.plug(word=True)
        self.assertTrue(self.radio.wait_for("cat", 1, 10), "the saved port, once there, is connected")
        took = self.radio.seen("cat")[0]["at"] - plugged
        print(f"CAT-mode command {took:.2f} s after the port appeared (bound {AFTER_WORD_S} s)")
        self.assertLess(took, AFTER_WORD_S)
        self.assertFalse(self.radio.seen("unknown"))
        self.assertNotEqual(open_list(), absent, "the arrived port is listed")
        self.unplug(word=True)
        ports = xdo.find_window(PORTS_TITLE, 10)  # the chosen port went away: the port window asks again
        self.assertTrue(wait_until(lambda: open_list() == absent, 10, step=1), "the removed port has left the list")
        xdo.close_window(main)
        self.assertEqual(app.wait(15), 0)

    def notice_picture(self, text):
        """The notice's text as the program's own information window shows `text` under Wine."""
        before = set(xdo.titled(INFO_TITLE))
        proc = wine.start([os.path.join(WINDOWS_BUILD, "bin", "notice_text.exe"), text])
        try:
            wid = wait_for(lambda: next(iter(set(xdo.titled(INFO_TITLE)) - before), None), START_S, "the reference")
            xdo.wait_drawn(wid)
            time.sleep(0.5)
            return xdo.pixels(wid, *NOTICE)
        finally:
            end(proc)
            wait_until(lambda: set(xdo.titled(INFO_TITLE)) <= before, 10)

    def test_the_menus_plug_in_item_says_one_true_sentence_for_each_outcome(self):
        if not os.path.exists(os.path.join(WINDOWS_BUILD, "bin", "notice_text.exe")):
            self.skipTest("the build has no windowed programs")
        not_there = self.notice_picture(f"COM{WATCHED} is not there now: the radio is set as soon as it is plugged in.")
        Home(wine.profile()).save_port(f"COM{WATCHED}")
        app = wine.start([program_dir() + "\\zorvsetime.exe"])
        self.addCleanup(end, app)
        main = xdo.find_window(MAIN_TITLE, START_S)
        # The saved port is not there: the port window asks for another. Closed, so that the
        # keys go to the main window.
        xdo.close_window(xdo.find_window(PORTS_TITLE, 10))
        self.assertTrue(wait_until(lambda: not xdo.titled(PORTS_TITLE), 10))

        def pick_the_plug_in_item():
            # A notice that stays is closed first, as the user does, so that the keys go to the main window.
            for notice in xdo.titled(INFO_TITLE):
                xdo.close_window(notice)
            self.assertTrue(wait_until(lambda: not xdo.titled(INFO_TITLE), 10))
            before = xdo.visible_windows()
            xdo.focus(main)
            xdo.key("shift+F10")
            wait_until(lambda: xdo.visible_windows() - before, 10)
            time.sleep(0.2)
            xdo.key("Down", "Down", "Return")

        def notice_says(picture):
            info = wait_for(lambda: next(iter(xdo.titled(INFO_TITLE)), None), 10, "the notice")
            return wait_until(lambda: xdo.pixels(info, *NOTICE) == picture, 10, step=0.2)

        # Registered, the radio not there: set once it is plugged in (by the window, which takes
        # the port it has waited for).
        pick_the_plug_in_item()
        self.assertTrue(notice_says(not_there), "the notice says the radio is set once it is plugged in")
        self.assertIn(f"--watch --port COM{WATCHED}", wine.reg_values(RUN_KEY)["zorvsetime"])
        self.plug(word=True)
        self.assertTrue(self.radio.wait_for("set_clock", 1, 15), self.radio.seen())
        # Off, then on again while the window holds the port: the window sets it, and says so.
        pick_the_plug_in_item()
        self.assertTrue(wait_until(lambda: "zorvsetime" not in (wine.reg_values(RUN_KEY) or {}), 10))
        sets = len(self.radio.seen("set_clock"))
        pick_the_plug_in_item()
        self.assertTrue(self.radio.wait_for("set_clock", sets + 1, 15), self.radio.seen())
        said = (f"zorvsetime's window holds COM{WATCHED} and sets the radio's clock itself now.\n"
                f"Radio clock set to {self.radio.seen('set_clock')[-1]['utc']} UTC")
        picture = self.notice_picture(said)
        self.assertTrue(notice_says(picture), f"the notice says {said!r}")
        xdo.close_window(main)
        self.assertEqual(app.wait(15), 0)

    def test_a_port_a_driver_lists_is_listed_as_wines_setupapi_describes_it(self):
        self.plug()
        status, out, _ = self.program("--list-ports")
        self.assertEqual(status, 0)
        # Wine's SetupAPI knows nothing of a linked port: its name alone, with no description.
        self.assertIn(f"COM{WATCHED}", out.splitlines())

    def test_status_of_an_entry_whose_program_is_gone(self):
        wine.reg_set(RUN_KEY, "zorvsetime", '"C:\\Gone\\zorvsetime.exe" --watch --port COM7')
        status, out, _ = self.program("--auto-set", "status")
        self.assertEqual(status, 0)
        self.assertIn("The registered program C:\\Gone\\zorvsetime.exe is no longer there", out)
        self.assertIn("The watcher is not running now", out)

    def test_bad_ports_are_refused_and_nothing_is_registered(self):
        for port in ("COM7 --every 1", "\\\\.\\COM7", "/dev/ttyUSB0", "COM0"):
            with self.subTest(port=port):
                status, _, err = self.program("--auto-set", "on", "--port", port)
                self.assertEqual(status, 1)
                self.assertIn("takes the radio's COM port on Windows", err)
                self.assertNotIn("zorvsetime", wine.reg_values(RUN_KEY) or {})


def pe_subsystem(path):
    """The subsystem a Windows program's header names: 2 windowed, 3 console."""
    with open(path, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", path
    return struct.unpack_from("<H", data, pe + 24 + 68)[0]


def version_strings(path):
    """The strings of a program's version record ({key: value}), read with wrestool."""
    raw = subprocess.run(["wrestool", "-x", "--raw", "--type=16", path], capture_output=True, check=True).stdout
    text = raw.decode("utf-16-le", errors="replace")
    found = {}
    for key in ("ProductName", "ProductVersion", "FileDescription", "LegalCopyright", "OriginalFilename"):
        m = re.search(key + r"\x00+([^\x00]+)", text)
        found[key] = m.group(1) if m else None
    return found


def uninstall_entries():
    """The names of the uninstall entries that Apps lists as this program."""
    return [k for k in wine.reg_subkeys(UNINSTALL_KEY)
            if (wine.reg_values(UNINSTALL_KEY + "\\" + k) or {}).get("DisplayName") == PRODUCT]


class Installed(unittest.TestCase):
    """The installer run silently, and the program as installed."""

    @classmethod
    def setUpClass(cls):
        cls.dir = wine.unix_path(INSTALL_DIR)
        cls.shortcut = wine.unix_path(SHORTCUTS + "\\" + PRODUCT + ".lnk")
        status, _, err = wine.run([SETUP, "/S"], timeout=120)
        if status != 0:
            raise AssertionError(f"the silent install failed ({status}): {err}")
        cls.home = Home(wine.profile())

    def setUp(self):
        self.procs = []
        self.fresh = {}

    def tearDown(self):
        for p in self.procs:
            end(p)
        for radio in self.fresh.values():
            radio.close()
        for number, radio in radios.items():
            wine.link_com(number, radio.path)

    def radio(self, number, *args):
        """A radio of this test's own on COM<number>, so that it sees only this test's commands."""
        self.fresh[number] = Radio(*args)
        wine.link_com(number, self.fresh[number].path)
        return self.fresh[number]

    def save(self, text):
        """The settings file holds `text`, and nothing else is in the data folder."""
        os.makedirs(self.home.data, exist_ok=True)
        for name in os.listdir(self.home.data):
            os.remove(os.path.join(self.home.data, name))
        with open(self.home.prefs, "w") as f:
            f.write(text)

    def start_window(self):
        self.procs.append(wine.start([INSTALL_DIR + "\\zorvsetime.exe"]))
        return self.procs[-1]

    def close_and_wait(self, wid, proc):
        xdo.close_window(wid)
        self.assertEqual(proc.wait(15), 0)

    def test_what_the_installer_puts_where(self):
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(INSTALLED))
        # A catalogue for each language of the build, where libintl looks for it.
        for lang in ("de", "es", "fr", "ja"):
            self.assertTrue(os.path.isfile(os.path.join(self.dir, "locale", lang, "LC_MESSAGES", "zorvsetime.mo")), lang)
        self.assertTrue(os.path.isfile(self.shortcut), "the Start-menu entry")
        with open(self.shortcut, "rb") as f:
            link = f.read()
        target = INSTALL_DIR + "\\zorvsetime.exe"
        self.assertTrue(target.encode() in link or target.encode("utf-16-le") in link, "it starts the window")
        self.assertEqual(uninstall_entries(), ["zorvsetime"])
        entry = wine.reg_values(UNINSTALL_KEY + "\\zorvsetime")
        self.assertEqual({k: entry.get(k) for k in ("DisplayVersion", "Publisher", "DisplayIcon", "QuietUninstallString")},
                         {"DisplayVersion": VERSION, "Publisher": "The zorvsetime developers",
                          "DisplayIcon": target + ",0",
                          "QuietUninstallString": f'"{INSTALL_DIR}\\uninstall.exe" /S'})
        size_kb = int(entry["EstimatedSize"], 16)
        self.assertGreater(size_kb * 1024, os.path.getsize(os.path.join(self.dir, "zorvsetime.exe")))
        # The window opens no console; the command line is a console program. Both carry the
        # icon and the version record.
        for name, subsystem, description in (("zorvsetime.exe", 2, PRODUCT),
                                             ("zorvsetime.com", 3, PRODUCT + " (command line)")):
            path = os.path.join(self.dir, name)
            self.assertEqual(pe_subsystem(path), subsystem, name)
            listed = subprocess.run(["wrestool", "-l", path], capture_output=True, text=True, check=True).stdout
            self.assertIn("type=group_icon", listed, name)
            strings = version_strings(path)
            self.assertEqual(strings["ProductName"], PRODUCT, name)
            self.assertEqual(strings["ProductVersion"], VERSION, name)
            self.assertEqual(strings["FileDescription"], description, name)
            self.assertEqual(strings["OriginalFilename"], name, name)
            self.assertIn("GNU GPL version 3 or later", strings["LegalCopyright"], name)

    def test_the_readme_is_for_windows(self):
        with open(os.path.join(self.dir, "README.txt"), "rb") as f:
            text = f.read()
        self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), "Windows line ends")
        text = text.decode()
        self.assertTrue(text.startswith(f"{PRODUCT} {VERSION} for Windows\r\n"))
        # It names no file that is not shipped: no links, no pictures, no developer commands.
        for absent in ("](", ".png", ".md", ".ci/", "sudo"):
            self.assertNotIn(absent, text)

    def test_the_folder_is_on_path_and_zorvsetime_runs_from_anywhere(self):
        self.assertEqual(machine_path(), original_path[1] + ";" + INSTALL_DIR, "one entry added, at the end")
        self.assertEqual(zorvsetime_elsewhere(), (0, f"zorvsetime {VERSION}\n"))

    @unittest.skipUnless(os.environ.get("ZORV_SIGN_CA"), "no certificate to check against (ZORV_SIGN_CA)")
    def test_the_installer_and_what_it_installs_are_signed(self):
        signed = [SETUP] + [os.path.join(self.dir, name) for name in ("zorvsetime.exe", "zorvsetime.com", "uninstall.exe")]
        for path in signed:
            with self.subTest(os.path.basename(path)):
                for ca, good in ((os.environ["ZORV_SIGN_CA"], True), (os.environ.get("ZORV_OTHER_CA"), False)):
                    if ca:
                        done = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", path],
                                              capture_output=True, text=True, timeout=60)
                        self.assertEqual(done.returncode == 0, good, done.stdout + done.stderr)

    def test_answering_radio_then_set_time_and_close(self):
        radio = self.radio(ANSWERING)
        self.save(prefs_text(f"COM{ANSWERING}"))
        before = xdo.visible_windows()
        app = self.start_window()
        main = xdo.find_window(MAIN_TITLE, START_S)
        self.assertEqual(len(radio.seen("cat")), 1, "the CAT-mode command")
        time.sleep(1.0)
        self.assertFalse(xdo.titled(PORTS_TITLE), "an answering radio needs no port window")
        # No console window beside it: only the program's own windows have appeared.
        names = {xdo.xdotool("getwindowname", w, check=False).strip() for w in xdo.visible_windows() - before}
        self.assertEqual(names - {MAIN_TITLE, ""}, set())
        xdo.click(main, *SET_TIME)
        set_clock_in_its_second(self, radio)
        if SHOTS:
            time.sleep(0.5)
            xdo.screenshot(main, os.path.join(SHOTS, "windows-main-window.png"))
        self.close_and_wait(main, app)
        self.assertEqual(self.home.entries(), {"version": VERSION, "serial_port": f"COM{ANSWERING}"})

    def test_silent_radio_opens_the_port_window_and_picking_the_radio_connects(self):
        answering = self.radio(ANSWERING)
        self.radio(SILENT, "--silent")
        self.save(prefs_text(f"COM{SILENT}"))
        app = self.start_window()
        main = xdo.find_window(MAIN_TITLE, START_S)
        ports = xdo.find_window(PORTS_TITLE, 5)
        xdo.wait_drawn(ports)
        # The list holds the COM ports Wine maps, and NONE; typing a name picks it, as the mouse does.
        width, height = xdo.size(ports)
        closed = xdo.pixels(ports, 0, 0, width, height)
        xdo.click(ports, *PORT_ARROW)
        self.assertTrue(wait_until(lambda: xdo.pixels(ports, 0, 0, width, height) != closed, 5), "the list opens")
        if SHOTS:
            time.sleep(0.3)
            xdo.screenshot(ports, os.path.join(SHOTS, "windows-port-window.png"))
        xdo.focus(ports)
        xdo.type_text(f"COM{ANSWERING}")
        xdo.key("Return")
        self.assertTrue(answering.wait_for("cat", 1, 10), "picking the radio's port connects to it")
        self.assertTrue(wait_until(lambda: not xdo.titled(PORTS_TITLE), 5))
        time.sleep(2.5)
        self.assertFalse(xdo.titled(PORTS_TITLE), "the radio answered: the port window stays away")
        self.close_and_wait(main, app)
        self.assertEqual(self.home.entries()["serial_port"], f"COM{ANSWERING}")

    def test_a_damaged_settings_file_is_set_aside(self):
        damaged = SETTINGS_HEADER + "[serial]\nserial_port:COM5\n"
        self.save(damaged)
        app = self.start_window()
        main = xdo.find_window(MAIN_TITLE, START_S)
        xdo.find_window(PORTS_TITLE, 5)  # no port: the port window asks for one
        with open(self.home.prefs + ".bad") as f:
            self.assertEqual(f.read(), damaged, "the old file kept as it was")
        # Closing the main window saves and ends the program, the port window open or not.
        xdo.close_window(main)
        self.assertEqual(app.wait(15), 0)
        self.assertEqual(self.home.entries()["serial_port"], "NONE")

class InstalledCommandLine(CommandLine):
    READS_SETTINGS = True

    @classmethod
    def setUpClass(cls):
        cls.PROGRAM = INSTALL_DIR + "\\zorvsetime.com"

    def test_set_time_with_the_saved_port(self):
        radio = radios[ANSWERING]
        sets = len(radio.seen("set_clock"))
        Home(wine.profile()).save_port(f"COM{ANSWERING}")
        status, _, err = self.run_program("--set-time", "--force")
        self.assertEqual(status, 0, err)
        set_clock_in_its_second(self, radio, sets)

    def test_the_window_program_given_options_gives_their_status(self):
        # What a scheduled task runs: no console, and the status for "Last Run Result".
        radio = radios[ANSWERING]
        sets = len(radio.seen("set_clock"))
        window = INSTALL_DIR + "\\zorvsetime.exe"
        for port, want in ((f"COM{ANSWERING}", 0), ("COM9", 1)):
            with self.subTest(port):
                self.assertEqual(wine.run([window, "--set-time", "--port", port, "--force"], timeout=30)[0], want)
        set_clock_in_its_second(self, radio, sets)


class InstalledAgain(unittest.TestCase):
    # (In name order: over a running watcher first, then the moves, which end in another folder.)
    def test_an_install_over_a_running_watcher_and_window_replaces_them(self):
        program = INSTALL_DIR + "\\zorvsetime.com"
        status, _, err = wine.run([program, "--auto-set", "on", "--port", f"COM{WATCHED}"], timeout=60)
        self.assertEqual(status, 0, err)
        self.addCleanup(lambda: wine.run([program, "--auto-set", "off"], timeout=60))
        self.assertTrue(wait_until(lambda: len(wine.processes("zorvsetime.exe", "--watch")) == 1, 10))
        before = wine.processes("zorvsetime.exe", "--watch")
        installed = os.path.join(wine.unix_path(INSTALL_DIR), "zorvsetime.exe")
        # The window open too: a silent install closes it as its close button does.
        window = wine.start([INSTALL_DIR + "\\zorvsetime.exe"])
        self.addCleanup(end, window)
        xdo.find_window(MAIN_TITLE, START_S)
        # Marked, so that a file left in place shows.
        os.utime(installed, (0, 0))
        status, _, err = wine.run([SETUP, "/S"], timeout=120)
        self.assertEqual(status, 0, err)
        self.assertNotEqual(os.stat(installed).st_mtime, 0, "the program's file was replaced")
        self.assertEqual(window.wait(15), 0, "the window was closed, and ended cleanly")
        self.assertTrue(wait_until(lambda: len(wine.processes("zorvsetime.exe", "--watch")) == 1, 10),
                        "the watcher runs again")
        self.assertNotEqual(wine.processes("zorvsetime.exe", "--watch"), before, "a new watcher, from the new files")
        self.assertIn("--watch --port COM7", wine.reg_values(RUN_KEY)["zorvsetime"], "its registration stays")

    def test_installing_again_leaves_one_of_each(self):
        # Over itself; then into another folder, which moves it there. (/D must come last, and
        # unquoted: a folder without spaces, since Wine quotes an argument that has one.)
        elsewhere = "C:\\ZORV"
        for folder, gone, args in ((INSTALL_DIR, None, []), (elsewhere, INSTALL_DIR, ["/D=" + elsewhere])):
            with self.subTest(folder=folder):
                status, _, err = wine.run([SETUP, "/S", *args], timeout=120)
                self.assertEqual(status, 0, err)
                self.assertEqual(sorted(os.listdir(wine.unix_path(folder))), sorted(INSTALLED))
                if gone:
                    self.assertTrue(wait_until(lambda: not os.path.exists(wine.unix_path(gone)), 10),
                                    "the earlier folder is gone")
                programs = wine.unix_path(SHORTCUTS)
                self.assertEqual([n for n in os.listdir(programs) if "ZORV" in n.upper()], [PRODUCT + ".lnk"])
                self.assertEqual(uninstall_entries(), ["zorvsetime"])
                self.assertEqual(wine.reg_values(UNINSTALL_KEY + "\\zorvsetime")["InstallLocation"], folder)
                # The earlier folder's entry went with it: one entry, the new folder's.
                self.assertEqual(machine_path(), original_path[1] + ";" + folder)


class Uninstalled(unittest.TestCase):
    def test_the_silent_uninstall_removes_all_but_the_settings(self):
        prefs = Home(wine.profile()).prefs
        self.assertTrue(os.path.isfile(prefs))
        entry = wine.reg_values(UNINSTALL_KEY + "\\zorvsetime")
        # A watcher registered and running, for the uninstaller to end.
        status, _, err = wine.run([entry["InstallLocation"] + "\\zorvsetime.com", "--auto-set", "on", "--port",
                                   f"COM{WATCHED}"], timeout=60)
        self.assertEqual(status, 0, err)
        self.assertTrue(wait_until(lambda: wine.processes("zorvsetime.exe", "--watch"), 10))
        uninstall_silently(self)
        self.assertFalse(os.path.exists(wine.unix_path(SHORTCUTS + "\\" + PRODUCT + ".lnk")))
        self.assertEqual(uninstall_entries(), [])
        self.assertTrue(os.path.isfile(prefs), "the user's settings stay")
        self.assertEqual(machine_path_raw(), original_path[0], "PATH as it was, byte for byte")
        status, said = zorvsetime_elsewhere()
        self.assertNotEqual(status, 0, said)
        # The user's watcher went with it, and so did the program's key, empty once its record went.
        self.assertNotIn("zorvsetime", wine.reg_values(RUN_KEY) or {})
        self.assertEqual(wine.processes("zorvsetime.exe", "--watch"), [])
        self.assertNotEqual(wine.run(["reg", "query", "HKCU\\Software\\zorvsetime"])[0], 0, "no key is left")


class LongPath(unittest.TestCase):
    """A machine PATH longer than the installer's 1,024-character strings, which Wine's own
    processes see cut at about that length: so the registry is read, not cmd's PATH."""

    def test_a_long_path_stays_whole(self):
        self.addCleanup(set_machine_path, original_path[1])
        long_path = "%SystemRoot%\\system32;%SystemRoot%;" + "".join(f"C:\\Tools\\package-{i}\\bin;" for i in range(70))
        self.assertGreater(len(long_path), 1500)
        for name, args, installed in (("ticked", [], long_path + INSTALL_DIR + ";"),
                                      ("/NOPATH", ["/NOPATH"], long_path)):
            with self.subTest(name):
                set_machine_path(long_path)
                before = machine_path_raw()
                status, _, err = wine.run([SETUP, "/S", *args], timeout=120)
                self.assertEqual(status, 0, err)
                self.assertEqual(machine_path(), installed)
                uninstall_silently(self)
                self.assertEqual(machine_path_raw(), before, "PATH as it was, byte for byte")


def installer_page(title):
    """The controls of the installer's window whose title begins with `title`, as
    [(class, (left, top, right, bottom) on the screen, ticked, text)]; [] when it is not shown."""
    status, out, _ = wine.run([os.path.join(WINDOWS_BUILD, "bin", "window_texts.exe"), title])
    controls = []
    for line in out.splitlines()[1:] if status == 0 else []:
        cls, rect, ticked, text = line.split("\t", 3)
        controls.append((cls, tuple(map(int, rect.split())), ticked == "1", text.replace("\\n", "\n")))
    return controls


def wait_page(title, text, timeout=60):
    """Waits for the installer's page that shows `text`, and returns its controls."""
    page = []
    shown = lambda: any(text in c[3] for c in page)  # noqa: E731
    wait_until(lambda: page.__setitem__(slice(None), installer_page(title)) or shown(), timeout, step=0.5)
    if not shown():
        raise AssertionError(f"no page showing {text!r}; last seen: {[c[3] for c in page if c[3]]}")
    return page


def press(page, text):
    """Clicks the middle of the control labelled `text`, as a person does."""
    left, top, right, bottom = next(c[1] for c in page if c[3] == text)
    xdo.xdotool("mousemove", (left + right) // 2, (top + bottom) // 2, "click", "1")


class ByHand(unittest.TestCase):
    """The installer and the uninstaller as a person clicks through them."""

    def test_install_page_by_page_then_uninstall(self):
        # Every Windows opens .txt files in Notepad; a new Wine prefix has no such association.
        wine.run(["reg", "add", "HKCR\\.txt", "/ve", "/d", "txtfile", "/f"])
        before = set(xdo.visible_windows())
        self.addCleanup(lambda: [xdo.close_window(w) for w in set(xdo.visible_windows()) - before])
        setup = wine.start([SETUP])
        welcome = wait_page(SETUP_TITLE, f"Welcome to {PRODUCT} {VERSION} Setup")
        time.sleep(0.5)
        self.assertLess(picture_difference(welcome), 0.05, "the build's own picture, not the stock one")
        if SHOTS:
            wid = xdo.wait_for(lambda: next(iter(window_titled_from(SETUP_TITLE)), None), 10, "the installer")
            xdo.screenshot(wid, os.path.join(SHOTS, "windows-installer-welcome.png"))
        press(welcome, "&Next >")
        press(wait_page(SETUP_TITLE, "License Agreement"), "&Next >")
        press(wait_page(SETUP_TITLE, "Choose Components"), "&Next >")
        press(wait_page(SETUP_TITLE, "Choose Install Location"), "&Install")
        # What the progress page says while it works: its own lines, none of a helper's.
        seen, finishing = set(), f"Completing {PRODUCT} {VERSION} Setup"
        wait_until(lambda: seen.update(c[3] for c in installer_page(SETUP_TITLE)) or finishing in seen, 60, step=0.05)
        self.assertFalse([text for text in seen if "Size:" in text or "Folders:" in text], sorted(seen))
        finish = wait_page(SETUP_TITLE, finishing)
        self.assertLess(picture_difference(finish), 0.05)
        ticks = {c[3]: c[2] for c in finish if c[3] in (f"Start {PRODUCT} now", "Show Readme")}
        self.assertEqual(ticks, {f"Start {PRODUCT} now": True, "Show Readme": False})
        press(finish, "Show Readme")
        self.assertTrue(wait_until(lambda: any(c[3] == "Show Readme" and c[2] for c in installer_page(SETUP_TITLE)), 10))
        press(finish, "&Finish")
        self.assertEqual(setup.wait(30), 0)
        # Both through Explorer, as the user: the window, and README.txt in Notepad.
        notepad = xdo.find_window("README.txt - Notepad", 30)
        xdo.close_window(notepad)
        main = xdo.find_window(MAIN_TITLE, START_S)
        xdo.close_window(main)
        self.assertTrue(wait_until(lambda: not xdo.titled(MAIN_TITLE), 15))
        self.assertEqual(machine_path(), original_path[1] + ";" + INSTALL_DIR)

        uninstall = wine.start([INSTALL_DIR + "\\uninstall.exe"])
        confirm = wait_page(UNINSTALL_TITLE, f"Uninstall {PRODUCT} {VERSION}")
        self.assertTrue(any(SETTINGS_KEPT in c[3] and "delete that folder" in c[3] for c in confirm),
                        [c[3] for c in confirm])
        press(confirm, "&Uninstall")
        press(wait_page(UNINSTALL_TITLE, "Uninstallation Complete"), "&Next >")
        done = wait_page(UNINSTALL_TITLE, f"Completing {PRODUCT} {VERSION} Uninstall")
        self.assertTrue(any(SETTINGS_KEPT in c[3] for c in done), [c[3] for c in done])
        press(done, "&Finish")
        self.assertEqual(uninstall.wait(30), 0)
        self.assertTrue(wait_until(lambda: not os.path.exists(wine.unix_path(INSTALL_DIR)), 30))
        self.assertEqual(machine_path_raw(), original_path[0], "PATH as it was, byte for byte")
        self.assertTrue(os.path.isfile(Home(wine.profile()).prefs), "the user's settings stay")


def window_titled_from(prefix):
    out = xdo.xdotool("search", "--onlyvisible", "--name", "^" + re.escape(prefix), check=False)
    return [int(w) for w in out.split()]


def picture_difference(page):
    """How far the picture at the left of an installer page is, on the screen, from the build's
    installer picture scaled to it (ImageMagick's normalised RMSE: 0 the same, 1 as different as
    can be; NSIS's stock pictures are 0.3 and more from it)."""
    left, top, right, bottom = next(c[1] for c in page if c[0] == "Static" and not c[3] and c[1][3] - c[1][1] > 300)
    shot = os.path.join(wine.folder, "page.png")
    subprocess.run([xdo.imagemagick("import"), "-window", "root", "-crop",
                    f"{right - left}x{bottom - top}+{left}+{top}", "+repage", shot], check=True, timeout=30)
    scaled = os.path.join(wine.folder, "picture.png")
    subprocess.run([xdo.imagemagick("convert"), os.path.join(WINDOWS_BUILD, "windows", "installer-picture.bmp"),
                    "-resize", f"{right - left}x{bottom - top}!", scaled], check=True, timeout=30)
    done = subprocess.run([xdo.imagemagick("compare"), "-metric", "RMSE", scaled, shot, "null:"],
                          capture_output=True, text=True, timeout=30)
    return float(re.search(r"\(([0-9.e+-]+)\)", done.stderr).group(1))


SHOTS = os.environ.get("ZORV_WINDOWS_SHOTS")


def load_tests(loader, tests, pattern):
    """In this order: the install comes first and the uninstall last."""
    order = [CrossBuiltTests]
    if SETUP:
        order += [Installed, InstalledCommandLine, TimeService, Watcher, InstalledAgain, Uninstalled, LongPath, ByHand]
    else:
        CommandLine.PROGRAM = os.path.join(WINDOWS_BUILD, "bin", "zorvsetime.exe")
        order += [CommandLine, TimeService]
        if windowed_build():
            order.append(Watcher)
        else:
            print("wine_tests: the build has no windowed program, so the watcher it registers is not tested")
    only = os.environ.get("ZORV_WINE_ONLY")  # a developer's run of some classes: "TimeService,Watcher"
    if only:
        order = [case for case in order if case.__name__ in only.split(",")]
    suite = unittest.TestSuite()
    for case in order:
        suite.addTests(loader.loadTestsFromTestCase(case))
    return suite


if __name__ == "__main__":
    unittest.main(verbosity=2)
