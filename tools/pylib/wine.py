# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""A Wine prefix of the caller's own, for running the Windows programs on Linux: made once,
served by one persistent wineserver, with COM ports linked to the simulated radios, and
removed at the end. Wine maps /dev/ttyS* to COM ports by itself, so the caller runs in a
private mount namespace where those nodes are covered (cover_serial_devices), and on a display
of its own (tools/xrun): Wine's windowed programs need one from the first command on."""
import glob
import os
import shutil
import subprocess
import tempfile

# The machine's serial device nodes that Wine would map, and that tests must never open.
SERIAL_NODES = ("/dev/ttyS*", "/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyAMA*", "/dev/rfcomm*")


def cover_serial_devices():
    """Binds an empty file over each of the machine's serial device nodes, in this mount
    namespace only (the caller made a private one). Returns what takes the cover away again."""
    # The callers are started by `unshare -m`, so their parent is outside: a namespace shared
    # with the parent (or one that cannot be told) is the machine's, and is left alone.
    try:
        private = os.readlink("/proc/self/ns/mnt") != os.readlink("/proc/%d/ns/mnt" % os.getppid())
    except OSError:
        private = False
    if not private:
        raise RuntimeError("start this with unshare -m --propagation private: in the machine's own mount "
                           "namespace it would cover the machine's serial ports")
    folder = tempfile.mkdtemp(prefix="zorv-cover-")
    empty = os.path.join(folder, "empty")
    open(empty, "w").close()
    covered = []
    for pattern in SERIAL_NODES:
        for node in glob.glob(pattern):
            subprocess.run(["mount", "--bind", empty, node], check=True)
            covered.append(node)

    def uncover():
        for node in covered:
            subprocess.run(["umount", node], check=True)
        shutil.rmtree(folder)
    return uncover


class Wine:
    """A fresh 64-bit prefix in a temporary folder, with a persistent server."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="zorv-wine-")
        self.prefix = os.path.join(self.folder, "prefix")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        # No .NET or HTML engine to offer to download: nothing here needs them.
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self._runs = 0
        os.makedirs(self.prefix)
        # One server for every command, kept until close(): each then starts in a fraction of a second.
        subprocess.run(["wineserver", "-p"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True, timeout=60)
        subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True, timeout=300)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL, timeout=60)
        # -k returns before the server has ended and written its registry into the prefix.
        subprocess.run(["wineserver", "-w"], env=self.env, stderr=subprocess.DEVNULL, timeout=60)
        shutil.rmtree(self.folder, ignore_errors=True)

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    SERIALCOMM = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM"

    def link_com(self, number, path):
        """Makes COM<number> the serial port at path, as a driver would: the link (Wine keeps
        one made by hand at a number it does not assign itself, those go from 1 up, and
        resolves it at each open) and the port's entry in SERIALCOMM, the record of serial
        ports that programs list them from (Wine makes none for such a link)."""
        link = os.path.join(self.prefix, "dosdevices", f"com{number}")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(path, link)
        status, _, err = self.run(["reg", "add", self.SERIALCOMM, "/v", f"\\Device\\TestSerial{number}",
                                   "/d", f"COM{number}", "/f"])
        if status != 0:
            raise RuntimeError(f"reg add failed: {err}")
        return f"COM{number}"

    def unlink_com(self, number):
        """Takes COM<number> away again, as a driver does when its device goes: link and entry."""
        link = os.path.join(self.prefix, "dosdevices", f"com{number}")
        if os.path.lexists(link):
            os.remove(link)
        self.run(["reg", "delete", self.SERIALCOMM, "/v", f"\\Device\\TestSerial{number}", "/f"])

    def com_links(self):
        """{COM name: where its link leads} for every COM port the prefix maps."""
        links = {}
        for link in glob.glob(os.path.join(self.prefix, "dosdevices", "com*")):
            links[os.path.basename(link).upper()] = os.readlink(link)
        return links

    def run(self, args, timeout=60, env=None):
        """Runs a Windows program to its end: (status, standard output, standard error), with
        Wine's CRLF line ends made LF. Output goes through files: a server that a command
        starts would hold a pipe open."""
        self._runs += 1
        out_path = os.path.join(self.folder, f"out{self._runs}")
        err_path = os.path.join(self.folder, f"err{self._runs}")
        with open(out_path, "w") as out, open(err_path, "w") as err:
            status = subprocess.run(["wine", *args], stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                    env=dict(self.env, **(env or {})), timeout=timeout).returncode
        with open(out_path, newline="") as out, open(err_path, newline="") as err:
            return status, out.read().replace("\r\n", "\n"), err.read().replace("\r\n", "\n")

    def start(self, args, env=None):
        """Starts a Windows program in the background; its output is dropped."""
        return subprocess.Popen(["wine", *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL, env=dict(self.env, **(env or {})))

    def unix_path(self, windows_path):
        status, out, _ = self.run(["winepath", "-u", windows_path])
        if status != 0:
            raise RuntimeError(f"winepath could not place {windows_path}")
        return out.strip()

    def profile(self):
        """The Linux path of %USERPROFILE%."""
        _, out, _ = self.run(["cmd", "/c", "echo %USERPROFILE%"])
        return self.unix_path(out.strip())

    def reg_values(self, key):
        """The values of a registry key as {name: text}, or None when there is no such key."""
        status, out, _ = self.run(["reg", "query", key])
        if status != 0:
            return None
        values = {}
        for line in out.splitlines():
            fields = line.strip().split(None, 2)
            if len(fields) >= 2 and fields[1].startswith("REG_"):
                values[fields[0]] = fields[2] if len(fields) == 3 else ""
        return values

    def reg_subkeys(self, key):
        """The names of a registry key's subkeys."""
        _, out, _ = self.run(["reg", "query", key])
        prefix = key.lower().rstrip("\\") + "\\"
        return [line.strip()[len(prefix):] for line in out.splitlines() if line.strip().lower().startswith(prefix)]


    def reg_set(self, key, name, data):
        """Sets a registry string value, as a program (or a driver) would."""
        status, _, err = self.run(["reg", "add", key, "/v", name, "/d", data, "/f"])
        if status != 0:
            raise RuntimeError(f"reg add {key} {name} failed: {err}")

    def reg_delete(self, key, name):
        """Removes a registry value; harmless when it is not there."""
        self.run(["reg", "delete", key, "/v", name, "/f"])

    def processes(self, *words):
        """The process ids of this prefix's Windows programs whose command line holds every
        one of `words`."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if ("WINEPREFIX=" + self.prefix).encode() + b"\0" not in f.read():
                        continue
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    line = f.read().replace(b"\0", b" ").decode(errors="replace")
            except OSError:
                continue
            if all(w in line for w in words):
                found.append(int(pid))
        return found
