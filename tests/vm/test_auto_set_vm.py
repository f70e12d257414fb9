# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""The installed package on a real Debian 12 machine (tests/vm/machine.py), with QEMU's USB
serial adapters plugged in and out and the simulated radio on the far end of one of them:
before opting in nothing is sent; `--auto-set on` sets the radio at once, and every plug-in
after that sets it again, also under another kernel name; a clock not synchronised sends
nothing until it is; quick replugs end with the radio set; `--every 1` sets it again a minute
later; `--auto-set off` ends it; a user whom RealtimeKit serves waits for the second at a
real-time priority, and without RealtimeKit says why it did not; pkexec, as the window runs it,
writes the rule only when polkit lets it through; the window, started with the adapter out,
connects when it is plugged in, and with the plug-in set on the radio ends set, the window
connected and no unit failed; purging the package removes the rule.

The steps build on each other and run in their order, on one boot. Run by .ci/vm, which
hands in the image (ZORV_VM_IMAGE), a work folder (ZORV_VM_WORK) holding debs.img, the
package's disk, and the build with the simulated radio (ZORV_BUILD)."""
import base64
import os
import re
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "pylib"))
from harness import DATA_FOLDER, SETTINGS_FILE, Radio, prefs_text, wait_until  # noqa: E402
from machine import Machine  # noqa: E402

RADIO_SERIAL = "ZORVRADIO1"
OTHER_SERIAL = "ZORVOTHER1"  # another adapter of the same make (QEMU's FTDI 0403:6001)
RADIO_LINK = "/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_%s-if00-port0" % RADIO_SERIAL
OTHER_LINK = "/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_%s-if00-port0" % OTHER_SERIAL
RULES = "/etc/udev/rules.d/70-zorvsetime.rules"
SERVICE = "zorvsetime-set-time@%s.service"
# Generous: the emulated machine may share two cores with a whole build.
SET_S = 90       # from a plug-in (or a retry) to the radio's "T"
RETRY_S = 20     # the service's RestartSec
SETTLE_S = 120   # udev and systemd done with an event
WINDOW_PID = "/run/zorv-window.pid"  # the window's own process, which quiet() leaves out


def report(what, seconds):
    print("\n  %s: %.2f s" % (what, seconds), file=sys.stderr, flush=True)


class AutoSetOnDebian(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Cleanups rather than tearDownClass: they run also when this set-up fails half-way.
        cls.radio = Radio()
        cls.addClassCleanup(cls.radio.close)
        cls.other = Radio()
        cls.addClassCleanup(cls.other.close)
        work = os.environ["ZORV_VM_WORK"]
        started = time.monotonic()
        cls.vm = Machine(os.environ["ZORV_VM_IMAGE"], work, {"radio": cls.radio.path, "other": cls.other.path},
                         [os.path.join(work, "debs.img")])
        cls.addClassCleanup(cls.vm.stop)
        report("boot to a shell", cls.vm.wait_for_shell())
        step = time.monotonic()
        cls.vm.check("mount -o ro /dev/vdb /mnt && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "
                     "/mnt/zorvsetime.deb", timeout=900)
        report("apt-get install of the package", time.monotonic() - step)
        cls.vm.check("ci-clock synced")
        cls.started = started

    @classmethod
    def tearDownClass(cls):
        report("the whole run on the machine", time.monotonic() - cls.started)

    # Helpers

    def plug(self, which="radio"):
        """Plugs the adapter in and waits until udev has linked it; the host's wall-clock time
        of the plug."""
        serial, link = (RADIO_SERIAL, RADIO_LINK) if which == "radio" else (OTHER_SERIAL, OTHER_LINK)
        at = time.time()
        self.vm.plug(which + "-dev", which, serial)
        self.assertIsNotNone(self.vm.wait_until("test -e " + link, SETTLE_S), which + " never appeared")
        return at

    def unplug(self, which="radio"):
        self.vm.unplug(which + "-dev")
        link = RADIO_LINK if which == "radio" else OTHER_LINK
        self.assertIsNotNone(self.vm.wait_until("! test -e " + link, SETTLE_S), which + " never went away")

    def tty(self, link=RADIO_LINK):
        return os.path.basename(self.vm.check("readlink -f " + link).strip())

    def quiet(self):
        """Waits until udev has handled every event, systemd has seen the adapters plugged in
        now, and no job or set-time run is left: from then on, nothing more would happen."""
        self.assertIsNotNone(self.vm.wait_until(
            "udevadm settle -t 60 && for l in /dev/serial/by-id/*; do [ -e \"$l\" ] || continue; "
            "systemctl is-active -q \"dev-$(basename \"$(readlink -f \"$l\")\").device\" || exit 1; done; "
            "test -z \"$(systemctl list-jobs --no-legend)\" && "
            "! pgrep -x zorvsetime | grep -qvxF \"$(cat %s 2>/dev/null)\"" % WINDOW_PID, SETTLE_S),
            "the machine never came to rest")

    def window_mark(self):
        """How the files whose lock marks the radio's port as the window's begin: named by the
        device's numbers and by its node's (the file system's numbers and the inode), then a
        random part."""
        return self.vm.check(
            "l=%s; d=$(stat -L -c %%d $l); printf '/dev/shm/zorvsetime-port-%%d.%%d-%%x.%%x.%%d-window.' "
            "0x$(stat -L -c %%t $l) 0x$(stat -L -c %%T $l) $(( (d >> 8) & 0xfff )) "
            "$(( (d & 0xff) | ((d >> 12) & 0xfff00) )) $(stat -L -c %%i $l)" % RADIO_LINK).strip()

    def failed_units(self):
        return self.vm.check("systemctl list-units --failed --all --no-legend 'zorvsetime*'").strip()

    def sets(self):
        return self.radio.seen("set_clock")

    def wait_for_set(self, count, timeout=SET_S):
        self.assertTrue(self.radio.wait_for("set_clock", count, timeout),
                        "the radio was not set (seen: %s)" % self.radio.seen())
        return self.sets()[count - 1]

    def auto_set(self, args):
        return self.vm.run("zorvsetime --auto-set " + args)

    # The steps, in order

    def test_1_before_opting_in_plugging_in_sends_nothing(self):
        self.vm.check("systemctl cat %s >/dev/null" % (SERVICE % "ttyUSB0"))
        self.vm.check("! test -e " + RULES)
        self.plug()
        self.quiet()
        self.assertEqual(self.radio.seen(), [])
        self.assertEqual(self.vm.check("systemctl list-units --all --no-legend 'zorvsetime*'").strip(), "")
        self.assertIn("No adapter is chosen", self.auto_set("status")[1])
        # Not root: one line, nothing written.
        status, out = self.vm.run("setpriv --reuid nobody --regid nogroup --clear-groups "
                                  "zorvsetime --auto-set on --port /dev/ttyUSB0")
        self.assertEqual((status, out.count("\n")), (1, 1), out)
        self.assertIn("run it with sudo", out)
        self.vm.check("! test -e " + RULES)

    def test_2_on_sets_the_radio_at_once_and_keeps_modem_managers_away(self):
        tty = self.tty()
        status, out = self.auto_set("on --port /dev/" + tty)
        self.assertEqual(status, 0, out)
        self.assertIn("Matched by its serial number %s" % RADIO_SERIAL, out)
        self.assertIn("Rule written to " + RULES, out)
        self.assertIn("Radio clock set to", out)
        self.wait_for_set(1, 10)
        self.assertIn("ID_MM_DEVICE_IGNORE=1", self.vm.check("udevadm info -q property -n /dev/" + tty))
        self.quiet()
        rules = self.vm.check("cat " + RULES)

        # The same adapter again changes nothing in the file.
        status, out = self.auto_set("on --port " + RADIO_LINK)
        self.assertEqual(status, 0, out)
        self.assertIn("nothing changed", out)
        self.assertEqual(self.vm.check("cat " + RULES), rules)
        self.assertIn("plugged in now as /dev/" + tty, self.auto_set("status")[1])
        self.quiet()

    def test_3_a_plug_in_sets_the_radio_also_under_another_name(self):
        before = len(self.sets())
        self.unplug()
        plugged = self.plug()
        report("plug-in to \"T\"", self.wait_for_set(before + 1)["at"] - plugged)
        self.quiet()
        # The service's own right to the lowest real-time priority, for the wait's last moments.
        self.assertIn("Waited for the second at real-time priority (own right)",
                      self.vm.check("journalctl -q -o cat -u 'zorvsetime-set-time@*' -n 20"))

        # Another adapter of the same make takes ttyUSB0 while the radio is out.
        before = len(self.sets())
        self.unplug()
        self.plug("other")
        self.assertEqual(self.tty(OTHER_LINK), "ttyUSB0")
        plugged = self.plug()
        self.assertNotEqual(self.tty(), "ttyUSB0")
        report("plug-in to \"T\" as " + self.tty(), self.wait_for_set(before + 1)["at"] - plugged)
        self.quiet()
        self.assertEqual(self.other.seen(), [], "the other adapter gets nothing")
        self.unplug("other")
        self.quiet()

    def test_4_an_unsynchronised_clock_sends_nothing_until_it_is_synchronised(self):
        before = len(self.radio.seen())
        self.vm.check("ci-clock unsynced")
        self.unplug()
        self.plug()
        unit = SERVICE % self.tty()
        self.assertIsNotNone(self.vm.wait_until("test \"$(systemctl show -P SubState %s)\" = auto-restart" % unit,
                                                SET_S), "the service did not fail and wait to retry")
        self.assertIn("not synchronised", self.vm.check("journalctl -q -o cat -u " + unit))
        self.assertEqual(len(self.radio.seen()), before, "nothing reached the radio")
        self.vm.check("ci-clock synced")
        synced = time.time()
        report("synchronised to \"T\" (the service's retry)",
               self.wait_for_set(len(self.sets()) + 1, RETRY_S + SET_S)["at"] - synced)
        self.quiet()

    def test_5_quick_replugs_end_with_the_radio_set(self):
        before = len(self.sets())
        self.unplug()
        # Plugged for a moment each, short and long, then four unplug/plug pairs a second apart
        # (a unit stopped mid-run by its device's going): the same in every run, so a failure repeats.
        for plugged_s, away_s in ((0.2, 0), (1.5, 0), (0.6, 0), (1.1, 0), (1, 1), (1, 1), (1, 1), (1, 1)):
            self.vm.plug("radio-dev", "radio", RADIO_SERIAL)
            time.sleep(plugged_s)
            self.vm.unplug("radio-dev")
            time.sleep(away_s)
        plugged = self.plug()
        self.wait_for_set(before + 1)
        report("plug-in to \"T\" after quick replugs", self.sets()[-1]["at"] - plugged)
        self.quiet()
        unit = SERVICE % self.tty()
        self.assertEqual(self.vm.check("systemctl list-units --failed --all --no-legend 'zorvsetime*'").strip(), "",
                         "no zorvsetime unit left failed")
        self.assertNotEqual(self.vm.run("systemctl is-failed -q " + unit)[0], 0, "not left failed")
        self.assertNotIn("start-limit", self.vm.check("systemctl show -P Result " + unit))
        self.assertNotEqual(self.vm.run("pgrep -x zorvsetime")[0], 0, "no run left holding the port")

    def test_6_every_sets_the_radio_again_while_it_stays_plugged_in(self):
        before = len(self.sets())
        status, out = self.auto_set("on --port %s --every 1" % RADIO_LINK)
        self.assertEqual(status, 0, out)
        self.assertIn("again every minute", out)
        first = self.wait_for_set(before + 1, 10)
        self.assertEqual(self.vm.check("grep -c ^ACTION " + RULES).strip(), "1", "the adapter's line was replaced")
        self.assertIn("every minute", self.auto_set("status")[1])
        self.assertIn("zorvsetime-every-1min@%s.timer" % self.tty(),
                      self.vm.check("systemctl list-timers --all --no-legend"))
        # The service that the replayed event started may set it once more at once; the
        # timer's run comes about a minute after the last one.
        def set_a_minute_later():
            sets = self.sets()
            return len(sets) > before + 1 and sets[-1]["at"] - sets[-2]["at"] > 30
        wait_until(set_a_minute_later, 60 + SET_S, step=1)
        sets = self.sets()
        self.assertGreater(sets[-1]["at"] - sets[-2]["at"], 30, "set again a minute later: %s" % sets)
        report("--every 1: from one \"T\" to the next", sets[-1]["at"] - sets[-2]["at"])
        self.assertGreater(len(sets), before + 1, first)

    def test_7_off_then_a_plug_in_sends_nothing(self):
        status, out = self.auto_set("off")
        self.assertEqual(status, 0, out)
        self.vm.check("! test -e " + RULES)
        self.vm.check("! ls /etc/systemd/system/zorvsetime-every-* 2>/dev/null")
        self.assertNotIn("zorvsetime", self.vm.check("systemctl list-timers --no-legend"))
        self.quiet()
        self.assertNotIn("ID_MM_DEVICE_IGNORE", self.vm.check("udevadm info -q property -n " + RADIO_LINK))
        before = len(self.radio.seen())
        self.unplug()
        self.plug()
        self.quiet()
        self.assertEqual(len(self.radio.seen()), before)

    def test_7a_realtimekit_gives_a_user_its_priority_and_its_absence_is_said(self):
        # A user without a right of its own, whom polkit lets RealtimeKit serve; then with
        # RealtimeKit stopped and kept from starting on demand.
        run = "setpriv --reuid ztest --regid ztest --init-groups zorvsetime --set-time --force --port " + RADIO_LINK
        # polkit already running, as on a desktop: started on demand, its first answer would
        # come seconds late on this emulated machine.
        cases = [("systemctl start polkit rtkit-daemon && busctl get-property org.freedesktop.RealtimeKit1 "
                  "/org/freedesktop/RealtimeKit1 org.freedesktop.RealtimeKit1 RTTimeUSecMax",
                  r"Waited for the second at real-time priority \(granted by RealtimeKit\)"),
                 ("systemctl mask --now rtkit-daemon", r"Waited for the second at normal priority: RealtimeKit \S")]
        try:
            for setup, said in cases:
                self.vm.check(setup)
                if "start" in setup:
                    # What RealtimeKit's answer takes here, whole commands timed (as ztest, with
                    # the CPU bound it asks for): a property read, and a grant for busctl itself.
                    busctl = ("setpriv --reuid ztest --regid ztest --init-groups prlimit --rttime=100000 sh -c 'exec "
                              "busctl {} org.freedesktop.RealtimeKit1 /org/freedesktop/RealtimeKit1 "
                              "org.freedesktop.RealtimeKit1 {}' >/dev/null")
                    for what, verb, member in (("a property read", "get-property", "RTTimeUSecMax"),
                                               ("a grant", "call", "MakeThreadRealtime tu $$ 1")):
                        ms = self.vm.check("s=$(date +%s%N); " + busctl.format(verb, member) +
                                           "; echo $(( ($(date +%s%N) - s) / 1000000 ))")
                        report("RealtimeKit, %s by busctl, the whole command" % what, float(ms.strip()) / 1000)
                # The emulated machine may wake the waiter too late to ask, leave too little time
                # to ask RealtimeKit, or hold its answer past the lead: the radio is set all the
                # same, and the press is tried again.
                for _ in range(3):
                    before = len(self.sets())
                    status, out = self.vm.run(run)
                    self.assertEqual(status, 0, out)
                    self.wait_for_set(before + 1, 30)
                    if not re.search(r"woke too late to ask|too little time left|did not answer in time", out):
                        break
                self.assertRegex(out, said)
                self.assertEqual(out.count("priority"), 1, out)
        finally:
            self.vm.run("systemctl unmask rtkit-daemon")

    def test_7b_the_window_s_way_through_polkit(self):
        """pkexec as the window runs it, against the real polkit and the package's action."""
        action = "invalid.example.zorvsetime.auto-set"
        self.assertIn("auth_admin_keep", self.vm.check("pkaction --verbose --action-id " + action))
        for user in ("zorvyes", "zorvno"):
            self.vm.check("id %s >/dev/null 2>&1 || useradd -M %s" % (user, user))
        # What an administrator's consent stands for: a rule that lets zorvyes through for the
        # package's action alone, and refuses zorvno.
        rule = ["polkit.addRule(function(action, subject) {",
                "  if (action.id == '%s' && subject.user == 'zorvyes') return polkit.Result.YES;" % action,
                "  if (subject.user == 'zorvno') return polkit.Result.NO;",
                "});"]
        self.vm.check("printf '%%s\\n' %s > /etc/polkit-1/rules.d/50-zorv-ci.rules"
                      % " ".join('"%s"' % line for line in rule))
        # No controlling terminal, as for a desktop program: pkexec cannot fall back to asking
        # for a password on the driver's own console.
        as_user = "setsid -w runuser -u %s -- pkexec /usr/bin/zorvsetime "
        as_window = as_user + "--auto-set on --port " + RADIO_LINK

        # Refused: pkexec's 127, and nothing written.
        status, out = self.vm.run(as_window % "zorvno" + " </dev/null")
        self.assertEqual(status, 127, out)
        self.assertIn("Not authorized", out)
        self.vm.check("! test -e " + RULES)
        # The action is for --auto-set alone: any other first argument is pkexec's own action,
        # which the rule does not let through.
        status, out = self.vm.run(as_user % "zorvyes" + "--version </dev/null")
        self.assertEqual(status, 127, out)

        # Let through: the rule written, the radio set now, and again at the next plug-in.
        before = len(self.sets())
        status, out = self.vm.run(as_window % "zorvyes" + " </dev/null")
        self.assertEqual(status, 0, out)
        self.assertIn("Rule written to " + RULES, out)
        self.wait_for_set(before + 1, 10)
        self.quiet()  # the replayed event's run may set it once more
        after_on = len(self.sets())
        self.unplug()
        plugged = self.plug()
        report("polkit's on, plug-in to \"T\"", self.wait_for_set(after_on + 1)["at"] - plugged)
        self.quiet()
        status, out = self.vm.run(as_user % "zorvyes" + "--auto-set off --port %s </dev/null" % RADIO_LINK)
        self.assertEqual(status, 0, out)
        self.vm.check("! test -e " + RULES)
        self.vm.check("rm /etc/polkit-1/rules.d/50-zorv-ci.rules")
        self.quiet()

    def test_7c_on_while_the_window_holds_the_port_leaves_the_radio_to_it(self):
        """The menu's usual case: the window holds the port (its mark, as the window makes it)."""
        mark = self.window_mark() + "ci"
        # A process that holds the mark's lock, as the window's does, and is ended by its id.
        self.vm.check("sh -c 'exec 8>%s && flock -x 8 && exec sleep 600' >/dev/null 2>&1 & echo $! > /run/mark.pid; "
                      "sleep 1" % mark)
        before = len(self.sets())
        status, out = self.auto_set("on --port " + RADIO_LINK)
        self.assertEqual(status, 0, out)
        self.assertIn("Rule written to " + RULES, out)
        self.assertIn("zorvsetime's window holds", out)
        self.assertNotIn("was not set now", out)
        self.quiet()  # the replayed event's service leaves it to the window too
        self.assertEqual(len(self.sets()), before, "the radio is the window's to set")
        self.assertEqual(self.failed_units(), "")
        self.vm.check("kill $(cat /run/mark.pid)")
        self.assertEqual(self.auto_set("off")[0], 0)
        self.quiet()

    def test_7d_the_window_connects_to_the_adapter_when_it_is_plugged_in(self):
        """The window, open all evening as ztest with the adapter's stable name saved, and the
        adapter plugged in after it started: without the plug-in set it only connects; with it
        on, the radio ends set and the window connected, whoever of the two set it."""
        home = "/home/ztest/" + DATA_FOLDER
        self.vm.check("mkdir -p %s && printf %%s %s | base64 -d > %s/%s && chown -R ztest:ztest /home/ztest"
                      % (home, base64.b64encode(prefs_text(RADIO_LINK).encode()).decode(), home, SETTINGS_FILE))
        self.vm.check("Xvfb :5 -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb.log 2>&1 & echo $! > /run/xvfb.pid")
        self.addCleanup(self.vm.run, "kill $(cat /run/xvfb.pid)")
        self.assertIsNotNone(self.vm.wait_until("test -S /tmp/.X11-unix/X5", SETTLE_S), "Xvfb did not start")
        self.unplug()
        self.quiet()
        self.vm.check("setpriv --reuid ztest --regid ztest --init-groups env HOME=/home/ztest DISPLAY=:5 zorvsetime "
                      ">/tmp/window.log 2>&1 & echo $! > " + WINDOW_PID)
        self.addCleanup(self.vm.run, "kill $(cat %s); rm %s" % (WINDOW_PID, WINDOW_PID))
        # Up: its display connection and its device monitor are sockets.
        self.assertIsNotNone(self.vm.wait_until(
            "test $(ls -l /proc/$(cat %s)/fd | grep -c socket:) -ge 2" % WINDOW_PID, SETTLE_S),
            "the window did not start: " + self.vm.run("cat /tmp/window.log")[1])
        time.sleep(2)
        self.addCleanup(self.auto_set, "off")

        for opted_in in (False, True):
            with self.subTest(opted_in=opted_in):
                if opted_in:
                    # The window holds the port: the rule is written and the radio left to it.
                    self.assertEqual(self.auto_set("on --port " + RADIO_LINK)[0], 0)
                    self.quiet()
                    self.unplug()
                    self.quiet()
                cats, sets = len(self.radio.seen("cat")), len(self.sets())
                plugged = self.plug()
                self.assertTrue(self.radio.wait_for("cat", cats + 1, SET_S),
                                "the window did not connect (seen: %s)" % self.radio.seen())
                report("plug-in to the CAT-mode command, the window (plug-in set %s)" % ("on" if opted_in else "off"),
                       self.radio.seen("cat")[cats]["at"] - plugged)
                if opted_in:
                    report("plug-in to \"T\", the window open", self.wait_for_set(sets + 1)["at"] - plugged)
                self.quiet()
                if not opted_in:
                    self.assertEqual(len(self.sets()), sets, "not opted in: the window does not set the radio")
                # The window's own process holds its mark's lock: at once, or, where the service
                # had the first open after the plug, once the service has let go.
                self.assertIsNotNone(self.vm.wait_until("grep -q \"FLOCK .* $(cat %s) [0-9a-f:]*:$(stat -c %%i %s) \" "
                                                        "/proc/locks" % (WINDOW_PID, self.window_mark() + "*"), SETTLE_S),
                                     "the window holds the port: " + self.vm.check("cat /proc/locks"))
                self.assertEqual(self.failed_units(), "")

    def test_8_purge_removes_the_rule(self):
        status, out = self.auto_set("on --port %s --every 5" % RADIO_LINK)
        self.assertEqual(status, 0, out)
        self.quiet()
        self.vm.check("test -e " + RULES)
        self.vm.check("DEBIAN_FRONTEND=noninteractive apt-get purge -y -q zorvsetime", timeout=600)
        self.vm.check("! test -e " + RULES)
        self.vm.check("! ls /etc/systemd/system/zorvsetime-every-* 2>/dev/null")


if __name__ == "__main__":
    unittest.main()
