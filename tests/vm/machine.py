# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""A whole Debian 12 machine under qemu (TCG: KVM is not to be had here), for what needs a
real kernel, udev and systemd: the image .ci/vm builds and caches, booted with the disk
copied on write (the image is never changed), a root shell on its second serial port, and
QMP to plug USB serial adapters in and out. An adapter's far end is a host pseudo-terminal:
the simulated radio's.

Every wait polls for its condition up to a generous limit: an emulated machine on a busy
host can be ten times slower than on an idle one."""
import json
import os
import re
import socket
import subprocess
import time

BOOT_S = 600  # from start to a working shell; about 20 s on an idle host
COMMAND_S = 180


class MachineError(Exception):
    pass


class Machine:
    """image: the folder with base.img, vmlinuz and initrd.img; work: a folder of the
    caller's own for sockets and logs; chardevs: {id: host pseudo-terminal} for the adapters'
    far ends; disks: extra raw disk images, read-only (/dev/vdb, ...)."""

    def __init__(self, image, work, chardevs, disks=()):
        self.work = work
        self.console = os.path.join(work, "console.log")
        shell_sock = os.path.join(work, "shell.sock")
        qmp_sock = os.path.join(work, "qmp.sock")
        argv = ["qemu-system-x86_64", "-accel", "tcg", "-m", "1024", "-smp", "2",
                "-display", "none", "-vga", "none", "-nic", "none", "-no-reboot", "-rtc", "base=utc",
                "-kernel", os.path.join(image, "vmlinuz"), "-initrd", os.path.join(image, "initrd.img"),
                "-append", "root=/dev/vda rw console=ttyS0 quiet loglevel=3 systemd.show_status=0 mitigations=off",
                "-drive", "file=%s,format=raw,if=virtio,snapshot=on" % os.path.join(image, "base.img"),
                "-device", "qemu-xhci,id=xhci",
                "-serial", "file:" + self.console,
                "-chardev", "socket,id=shell,path=%s,server=on,wait=off" % shell_sock, "-serial", "chardev:shell",
                "-qmp", "unix:%s,server=on,wait=off" % qmp_sock]
        for disk in disks:
            argv += ["-drive", "file=%s,format=raw,if=virtio,readonly=on" % disk]
        for name, pty in chardevs.items():
            argv += ["-chardev", "serial,id=%s,path=%s" % (name, pty)]
        self.log = open(os.path.join(work, "qemu.log"), "w")
        # The overlay of snapshot=on goes to TMPDIR: keep it with the rest.
        env = dict(os.environ, TMPDIR=work)
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT, env=env)
        self.qmp = _connect(qmp_sock, self.proc)
        self.shell = _connect(shell_sock, self.proc)
        self.qmp_file = self.qmp.makefile("rw", encoding="utf-8", newline="\n")
        self.events = []
        json.loads(self.qmp_file.readline())  # the greeting
        self.command("qmp_capabilities")
        self.buffer = b""
        self.count = 0

    # QMP

    def command(self, name, **arguments):
        self.qmp_file.write(json.dumps({"execute": name, "arguments": arguments}) + "\n")
        self.qmp_file.flush()
        while True:
            line = self.qmp_file.readline()
            if not line:
                raise MachineError("qemu closed its QMP socket: " + self.tail())
            reply = json.loads(line)
            if "event" in reply:
                self.events.append(reply)
            elif "error" in reply:
                raise MachineError("%s: %s" % (name, reply["error"].get("desc")))
            elif "return" in reply:
                return reply["return"]

    def plug(self, dev_id, chardev, serial):
        """Plugs an FTDI USB serial adapter in (0403:6001) whose far end is `chardev`; returns
        the host's monotonic time of the plug."""
        self.command("device_add", driver="usb-serial", id=dev_id, bus="xhci.0", chardev=chardev, serial=serial)
        return time.monotonic()

    def unplug(self, dev_id, timeout=120):
        """Unplugs it, and waits until qemu has let go of it (the id may then be plugged again)."""
        self.command("device_del", id=dev_id)
        deadline = time.monotonic() + timeout
        while not any(e["event"] == "DEVICE_DELETED" and e.get("data", {}).get("device") == dev_id
                      for e in self.events):
            if time.monotonic() > deadline:
                raise MachineError("%s was not unplugged within %d s" % (dev_id, timeout))
            self.qmp.settimeout(1.0)
            try:
                line = self.qmp_file.readline()
            except (socket.timeout, TimeoutError):
                continue
            finally:
                self.qmp.settimeout(None)
            if line:
                reply = json.loads(line)
                if "event" in reply:
                    self.events.append(reply)
        self.events = [e for e in self.events
                       if not (e["event"] == "DEVICE_DELETED" and e.get("data", {}).get("device") == dev_id)]

    # The guest's shell

    def _send(self, text):
        self.shell.sendall(text.encode())

    def _read_until(self, pattern, timeout):
        deadline = time.monotonic() + timeout
        while True:
            m = pattern.search(self.buffer)
            if m:
                out = self.buffer[:m.start()]
                self.buffer = self.buffer[m.end():]
                return out, m
            left = deadline - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                return None, None
            self.shell.settimeout(min(left, 1.0))
            try:
                data = self.shell.recv(65536)
            except (socket.timeout, TimeoutError):
                continue
            if not data:
                raise MachineError("the guest's shell socket closed: " + self.tail())
            self.buffer += data

    def wait_for_shell(self, timeout=BOOT_S):
        """Until the guest's shell answers; returns the seconds it took from now."""
        start = time.monotonic()
        while time.monotonic() - start < timeout:
            self.count += 1
            token = "ready%d" % self.count
            self._send("echo @@%s@@\n" % token)
            out, m = self._read_until(re.compile(rb"@@%s@@\n" % token.encode()), 3.0)
            if m:
                self.buffer = b""
                return time.monotonic() - start
            if self.proc.poll() is not None:
                break
        raise MachineError("the guest gave no shell within %d s: %s" % (timeout, self.tail()))

    def run(self, command, timeout=COMMAND_S):
        """Runs one line of shell in the guest: (exit status, output with stderr)."""
        if "\n" in command:
            raise ValueError("one line at a time")
        self.count += 1
        token = "end%d" % self.count
        self._send("( %s ) </dev/null 2>&1; echo \"@@%s $?@@\"\n" % (command, token))
        out, m = self._read_until(re.compile(rb"@@%s (\d+)@@\n" % token.encode()), timeout)
        if not m:
            raise MachineError("no answer within %d s to: %s" % (timeout, command))
        return int(m.group(1)), out.decode(errors="replace")

    def check(self, command, timeout=COMMAND_S):
        """Runs it, and fails unless it succeeds; returns its output."""
        status, out = self.run(command, timeout)
        if status != 0:
            raise MachineError("`%s` failed (%d): %s" % (command, status, out.strip()))
        return out

    def wait_until(self, command, timeout, step=0.5):
        """Runs it until it succeeds; its output, or None when the time ran out."""
        deadline = time.monotonic() + timeout
        while True:
            status, out = self.run(command)
            if status == 0:
                return out
            if time.monotonic() > deadline:
                return None
            time.sleep(step)

    def tail(self, lines=30):
        try:
            with open(self.console, errors="replace") as f:
                return "console: " + "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    def stop(self):
        if self.proc.poll() is None:
            try:
                self._send("poweroff -f\n")
                self.proc.wait(20)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait(10)
        for s in (self.qmp, self.shell):
            s.close()
        self.log.close()


def _connect(path, proc, timeout=60):
    deadline = time.monotonic() + timeout
    while True:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            return s
        except OSError:
            s.close()
            if proc.poll() is not None or time.monotonic() > deadline:
                raise MachineError("qemu did not open %s (exit %s)" % (path, proc.poll()))
            time.sleep(0.1)
