"""Runs the real zorvsetime and the simulated radio, each test with a home folder of its
own; the windows are driven through xdo (on the private display tests/xrun gives)."""
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

BUILD = os.environ.get("ZORV_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
BIN = os.path.join(BUILD, "bin")
with open(os.path.join(BUILD, "version.txt")) as _f:
    VERSION = _f.read().strip()
MAIN_TITLE = "ZORV SET TIME - V" + VERSION
PORTS_TITLE = "Configure Ports"
INFO_TITLE = "Information"


def wait_until(pred, timeout, step=0.05):
    """Polls pred() until it is true or the time is up; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = pred()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


class Radio:
    """The simulated radio on a pseudo-terminal; collects what it reports."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([os.path.join(BIN, "radio-sim"), "--json", *args],
                                     stdout=subprocess.PIPE, text=True)
        self.path = self.proc.stdout.readline().strip()
        self.events = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            with self._lock:
                self.events.append(json.loads(line))

    def seen(self, kind=None):
        with self._lock:
            return [e for e in self.events if kind is None or e["event"] == kind]

    def wait_for(self, kind, count=1, timeout=10):
        return wait_until(lambda: len(self.seen(kind)) >= count, timeout)

    def unplug(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait(5)

    def close(self):
        self.unplug()
        self._reader.join(5)
        self.proc.stdout.close()


class App:
    """The real program, with HOME set to a folder of the test's own."""

    def __init__(self, home, env_home=True):
        env = dict(os.environ)
        if env_home is True:
            env["HOME"] = home
        elif env_home is None:
            env.pop("HOME", None)
        else:
            env["HOME"] = env_home
        self.proc = subprocess.Popen([os.path.join(BIN, "zorvsetime")], env=env)

    def wait(self, timeout=10):
        return self.proc.wait(timeout)

    def running(self):
        return self.proc.poll() is None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(5)


class Home:
    """A fresh home folder; knows where the program keeps its preferences."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="zorv-home-")
        self.data = os.path.join(self.path, "ubitx.files")
        self.prefs = os.path.join(self.data, "ZORVSETIME.prefs")

    def save_port(self, port):
        os.makedirs(self.data, exist_ok=True)
        with open(self.prefs, "w") as f:
            f.write("; FLTK preferences file format 1.0\n; vendor: zorvsetime\n; application: ZORVSETIME\n\n"
                    "[.]\n\nserial_port:%s\n" % port)

    def entries(self):
        found = {}
        if os.path.exists(self.prefs):
            with open(self.prefs) as f:
                for line in f:
                    if ":" in line and not line.startswith(";"):
                        key, value = line.rstrip("\n").split(":", 1)
                        found[key] = value
        return found

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)
