# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""tools/sandbox: what a command sees in its private /dev, whose rights it runs with, and
that it refuses to run at all rather than on the machine's /dev."""
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pylib"))
from harness import SANDBOX, SKIP, Radio, in_sandbox, run_tests  # noqa: E402

EXPECTED = {"null", "zero", "full", "random", "urandom", "tty", "ptmx", "pts", "shm", "fd",
            "stdin", "stdout", "stderr"}

# Run inside the sandbox: reports what the command sees, and uses the port if it has one.
PROBE = r"""
ls -A /dev | tr '\n' ' '; echo
ls -A /dev/pts | tr '\n' ' '; echo
id -u
grep CapEff /proc/self/status | cut -f2
touch /dev/new-file 2>/dev/null && echo writable || echo read-only
echo x > /dev/null
head -c4 /dev/zero | od -An -tx1 | tr -d ' \n'; echo
if [ -e /dev/ttyUSB0 ]; then
    stty -F /dev/ttyUSB0 raw -echo
    exec 3<>/dev/ttyUSB0
    printf L0000000000 >&3
    timeout 5 head -c1 <&3 | wc -c
fi
exit 5
"""

UNPRIVILEGED = 4242  # a user and group of no one's, for the runs as root
NO_USER_NAMESPACE = 120  # without_user_namespaces could not make the namespace it needs


def remove_chroot(root):
    """Removes a chroot folder, unless something is still mounted in it: never delete through
    a mount into the machine's own files."""
    if not any(os.path.ismount(os.path.join(root, d)) for d in ("usr", "etc", "proc", "dev")):
        shutil.rmtree(root, True)


def skip_or_fail(test, why):
    """Skips a case that this machine cannot run (a chroot refuses user namespaces); under
    CI, which has the rights, that would only hide a fault."""
    if os.environ.get("CI"):
        test.fail(why)
    test.skipTest(why)


_SANDBOX_COPY = []


def sandbox_anyone_reads():
    """A copy of the sandbox script that any user can read: the clone's own may be in a
    folder that only its owner can enter (a clone under /root)."""
    if not _SANDBOX_COPY:
        folder = tempfile.mkdtemp(prefix="zorv-sandbox-")
        os.chmod(folder, 0o755)
        _SANDBOX_COPY.append(shutil.copy(SANDBOX, folder))
        os.chmod(_SANDBOX_COPY[0], 0o755)
    return _SANDBOX_COPY[0]


def tearDownModule():
    if _SANDBOX_COPY:
        shutil.rmtree(os.path.dirname(_SANDBOX_COPY[0]), True)


def plain_path(argv):
    """A sandbox command line (from in_sandbox) with a plain PATH, as a user would run it,
    through a copy of the script that any user can read."""
    assert argv[1] == SANDBOX
    return ["env", "PATH=/usr/local/bin:/usr/bin:/bin", "python3", sandbox_anyone_reads(), *argv[2:]]


def as_user(argv, uid):
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", *plain_path(argv)]


def without_user_namespaces(argv, uid):
    """argv as `uid` in a user namespace where no further user namespace may be made
    (needs root): as on a machine whose administrator turned them off."""
    libc = ctypes.CDLL(None, use_errno=True)
    go_r, go_w = os.pipe()
    ready_r, ready_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(go_w)
            os.close(ready_r)
            if libc.unshare(0x10000000) != 0:  # CLONE_NEWUSER
                os._exit(NO_USER_NAMESPACE)
            os.write(ready_w, b"x")
            os.read(go_r, 1)  # until the parent has mapped the users
            with open("/proc/sys/user/max_user_namespaces", "w") as f:
                f.write("0")
            os.setgroups([])
            os.setresgid(uid, uid, uid)
            os.setresuid(uid, uid, uid)
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 1)
            os.execvp(argv[0], argv)
        finally:
            os._exit(121)
    os.close(go_r)
    os.close(ready_w)
    if not os.read(ready_r, 1):  # it ended without a namespace
        _, status = os.waitpid(pid, 0)
        return os.waitstatus_to_exitcode(status)
    for kind in ("uid_map", "gid_map"):
        with open(f"/proc/{pid}/{kind}", "w") as f:
            f.write(f"0 0 1\n{uid} {uid} 1\n")
    os.write(go_w, b"x")
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


class SandboxTest(unittest.TestCase):
    def probe(self, wrap=lambda argv: argv, ports=None):
        done = subprocess.run(wrap(in_sandbox(["sh", "-c", PROBE], ports)),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 5, done.stderr)  # the command's own status comes back
        lines = done.stdout.splitlines()
        seen = {"dev": lines[0].split(), "pts": lines[1].split(), "uid": int(lines[2]), "cap_eff": lines[3],
                "dev_writable": lines[4] == "writable", "zero": lines[5]}
        if len(lines) > 6:
            seen["answer"] = int(lines[6])
        return seen

    def check_private(self, seen, uid, ports=()):
        self.assertEqual(set(seen["dev"]), EXPECTED | set(ports), "only the basic nodes and the given ports")
        self.assertEqual(seen["pts"], ["ptmx"], "a pts of its own, with none of the machine's terminals")
        self.assertFalse(seen["dev_writable"])
        self.assertEqual(seen["zero"], "00000000")
        self.assertEqual(seen["uid"], uid, "runs as its caller")

    def test_the_command_sees_only_its_own_dev_and_its_ports(self):
        radio = Radio()
        self.addCleanup(radio.close)
        cases = [("the caller", lambda argv: argv, os.getuid())]
        if os.getuid() == 0:
            # The way users who are not root get it: an unprivileged user namespace.
            cases.append(("an unprivileged user", lambda argv: as_user(argv, UNPRIVILEGED), UNPRIVILEGED))
            os.chown(radio.path, UNPRIVILEGED, UNPRIVILEGED)
        for who, wrap, uid in cases:
            with self.subTest(who):
                refused = subprocess.run(wrap(in_sandbox(["true"])), capture_output=True, text=True, timeout=60)
                if uid != os.getuid() and refused.returncode == SKIP:
                    skip_or_fail(self, f"{who} gets no private /dev here: {refused.stderr.strip()}")
                seen = self.probe(wrap)
                self.check_private(seen, uid)
                self.assertNotIn("answer", seen)

                before = len(radio.seen("cat"))
                seen = self.probe(wrap, {"ttyUSB0": radio.path})
                self.check_private(seen, uid, ["ttyUSB0"])
                self.assertEqual(seen["answer"], 1, "the port reaches the radio")
                self.assertEqual(len(radio.seen("cat")), before + 1)
                if uid != 0:
                    self.assertEqual(seen["cap_eff"], "0" * 16, "no privileges left")

    def test_without_the_rights_it_refuses_to_run_the_command(self):
        if os.getuid() != 0:
            self.skipTest("taking the rights away needs root")
        marker = f"/tmp/zorv-sandbox-ran-{os.getpid()}"
        self.addCleanup(lambda: os.path.exists(marker) and os.unlink(marker))
        code = without_user_namespaces(plain_path(in_sandbox(["sh", "-c", f"touch {marker}"])), UNPRIVILEGED)
        if code == NO_USER_NAMESPACE:
            skip_or_fail(self, "no user namespace can be made here (a chroot refuses them) to take the rights away in")
        self.assertEqual(code, SKIP)
        self.assertFalse(os.path.exists(marker), "the command must not run on the machine's /dev")

    def test_in_a_chroot_it_covers_the_chroots_own_dev(self):
        # A chroot's "/" is a folder, not a mount: the private /dev goes over the chroot's
        # bound /dev, or, where /dev is a plain folder, nothing runs and the sandbox says why.
        if os.getuid() != 0:
            self.skipTest("making a chroot needs root")
        # Its mount namespace must be private, which a chroot's own "/" cannot be made.
        if subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True).returncode:
            self.skipTest("a chroot of its own needs a private mount namespace, which this one (itself a chroot?) "
                          "cannot give")
        # In a mount namespace of its own, so that nothing of the chroot outlives the test.
        make = """
            set -e
            root=$1
            for d in usr etc; do mkdir "$root/$d"; mount --rbind "/$d" "$root/$d"; done
            for l in bin lib lib64 sbin; do if [ -L "/$l" ]; then ln -s "usr/$l" "$root/$l"; fi; done
            mkdir "$root/proc" "$root/tmp" "$root/dev" "$root/srv"
            mount -t proc proc "$root/proc"
            if [ "$2" != plain ]; then mount --rbind /dev "$root/dev"; fi
            if [ "$2" = bind ]; then set -- "$1" "$2" --bind /tmp=/srv; else set -- "$1" "$2"; fi
            shift 2
            exec chroot "$root" /usr/bin/python3 /sandbox "$@" -- sh -c 'ls -A /dev | tr "\\n" " "'
        """
        # bound: /dev bound from the machine; plain: a folder; bind: bound, and a test's folder
        # over /srv, a plain folder of the chroot's "/".
        for dev in ("bound", "plain", "bind"):
            with self.subTest(dev):
                root = tempfile.mkdtemp(prefix="zorv-chroot-")
                self.addCleanup(remove_chroot, root)
                shutil.copy(SANDBOX, os.path.join(root, "sandbox"))
                done = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", make, "sh", root, dev],
                                      capture_output=True, text=True, timeout=60)
                if dev == "bound":
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(set(done.stdout.split()), EXPECTED, "only the basic nodes")
                else:
                    target = "/dev" if dev == "plain" else "/srv"
                    self.assertEqual(done.returncode, SKIP, done.stderr)
                    self.assertIn(f"/ is not a mount point here (a chroot), and {target} is on no mount of its own: "
                                  f"bind the machine's {target} into the chroot", done.stderr)
                    self.assertEqual(done.stdout, "", "the command must not run on the chroot's own /dev")

    def test_a_folder_stands_in_for_sys(self):
        tree = tempfile.mkdtemp(prefix="zorv-sys-")
        self.addCleanup(shutil.rmtree, tree, True)
        os.makedirs(os.path.join(tree, "class", "tty", "ttyUSB0"))
        with open(os.path.join(tree, "class", "tty", "ttyUSB0", "type"), "w") as f:
            f.write("marker\n")
        look = ["sh", "-c", "cat /sys/class/tty/ttyUSB0/type 2>/dev/null; ls -A /sys | tr '\\n' ' '"]
        done = subprocess.run(in_sandbox(look, sysfs=tree), capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split(), ["marker", "class"], "the folder, and only it, is /sys")
        done = subprocess.run(in_sandbox(look), capture_output=True, text=True, timeout=30)
        self.assertNotIn("marker", done.stdout, "without --sys the command sees the system's own")

    def test_bad_use_is_an_error_not_a_skip(self):
        radio = Radio()
        self.addCleanup(radio.close)
        cases = {
            "not a device": ["--port", "ttyUSB0=/etc/hostname", "true"],
            "no such port": ["--port", "ttyUSB0=/nonexistent", "true"],
            "name with a folder": ["--port", f"serial/ttyUSB0={radio.path}", "true"],
            "name of a basic node": ["--port", f"null={radio.path}", "true"],
            "no command": ["--port", f"ttyUSB0={radio.path}"],
            "unknown option": ["--bind", "x", "true"],
            "no folder for /sys": ["--sys", "/nonexistent", "true"],
            "--sys without a folder": ["--sys"],
        }
        for what, args in cases.items():
            with self.subTest(what):
                done = subprocess.run([sys.executable, SANDBOX, *args], capture_output=True, text=True, timeout=30)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("usage:", done.stderr)


if __name__ == "__main__":
    run_tests(needs_sandbox=True)
