# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""What the end-to-end scripts, the demo, the screenshots tool and the benchmark share:
where the build is, the programs they start (the real zorvsetime in a private /dev, the
simulated radio, the widget demos), what the program's windows and settings file look
like, and waiting. Windows are driven through xdo."""
import atexit
import errno
import fcntl
import grp
import json
import os
import pwd
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.path.abspath(os.environ.get("ZORV_BUILD", os.path.join(SOURCE, "build")))
BIN = os.path.join(BUILD, "bin")
SANDBOX = os.path.join(SOURCE, "tools", "sandbox")
SANDBOX_REFUSES = "sandbox: cannot give the command a private /dev: "  # before the reason, when it cannot
SKIP = 77  # the exit code CTest counts as skipped

with open(os.path.join(BUILD, "version.txt")) as _f:
    VERSION = _f.read().strip()
# The windows' titles, as the user sees them: every script that finds a window checks them.
MAIN_TITLE = "ZORV SET TIME - V" + VERSION
PORTS_TITLE = "Configure Ports"
INFO_TITLE = "Information"
FAILURE_TITLE = "ZORV Set Time"  # the message window of a failure that ends the program
NOTICE_HIDE = 3.0  # seconds a notice of success stays before it hides itself

# What the program knows of itself and a script cannot see, from the build's app-facts.
if not os.access(os.path.join(BIN, "app-facts"), os.X_OK):
    sys.exit(f"{BIN}/app-facts is missing: build it (cmake --build {BUILD} --target app-facts)")
FACTS = json.loads(subprocess.run([os.path.join(BIN, "app-facts")], capture_output=True, text=True,
                                  check=True, timeout=30).stdout)

# Where things are in the program's windows, relative to the window.
SET_TIME = tuple(FACTS["main"]["set_time"])              # the "Set Time" button in the main window
CLOCK = tuple(FACTS["main"]["clock"])                    # the clock text in the main window (x, y, w, h)
PORT_ARROW = tuple(FACTS["ports"]["list_arrow"])         # the port list's arrow button in the port window
CLOSE_PORTS = tuple(FACTS["ports"]["close"])             # "Close" in the port window
EXPLANATION = tuple(FACTS["ports"]["explanation"])       # the line below the port list (x, y, w, h)
DISMISS = tuple(FACTS["information"]["dismiss"])         # "Dismiss" in the information window
NOTICE = tuple(FACTS["information"]["notice"])           # the notice's text in the information window (x, y, w, h)

# The folder in the user's home that holds the settings, the settings file in it, and the
# lines that file begins with.
DATA_FOLDER = FACTS["data_folder"]
SETTINGS_FILE = FACTS["settings_file"]
SETTINGS_HEADER = FACTS["settings_header"]
# How late after a second began a clock command may still leave.
ON_THE_SECOND_MS = FACTS["on_the_second_ms"]

# The name the simulated radio's port has in the program's private /dev.
RADIO_PORT_NAME = "ttyUSB0"
RADIO_PORT = "/dev/" + RADIO_PORT_NAME


def prefs_text(port):
    """A settings file that names this serial port, as the program writes it."""
    return SETTINGS_HEADER + "serial_port:%s\n" % port


def wait_until(pred, timeout, step=0.05):
    """Polls pred() until it is true or the time is up; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = pred()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def wait_for(pred, timeout, what, step=0.02):
    """Polls pred() until it gives a true value, which it returns; fails after timeout seconds."""
    value = wait_until(pred, timeout, step)
    if not value:
        raise AssertionError(f"timed out after {timeout} s waiting for {what}")
    return value


def end(proc, gently=False):
    """Ends a process this script started and waits for it: at once with SIGKILL, or, gently,
    with SIGTERM first and SIGKILL only if it is still there 5 s later. Harmless once it has
    ended."""
    if proc.poll() is None:
        if gently:
            proc.terminate()
            try:
                proc.wait(5)
                return
            except subprocess.TimeoutExpired:
                pass
        proc.kill()
    proc.wait(5)


def kill_all(procs):
    """Ends whichever of these started processes still run."""
    for p in procs:
        end(p)


class Program:
    """A started program whose standard output is collected line by line as it comes."""

    def __init__(self, argv, env=None, stderr=None):
        self.proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=stderr, text=True)
        self.lines = []
        self._taken = 0
        self._ended = False
        self._cond = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            with self._cond:
                self.lines.append(line.rstrip("\n"))
                self._cond.notify_all()
        with self._cond:
            self._ended = True
            self._cond.notify_all()

    def all_lines(self):
        with self._cond:
            return list(self.lines)

    def next_line(self, timeout=15.0):
        """The next line not taken yet; fails if none comes in time or the program ends."""
        with self._cond:
            if not self._cond.wait_for(lambda: len(self.lines) > self._taken or self._ended, timeout):
                raise AssertionError(f"no output within {timeout} s")
            if len(self.lines) == self._taken:
                raise AssertionError("the program ended")
            self._taken += 1
            return self.lines[self._taken - 1]

    def untaken(self):
        """The lines not taken yet, once the program has ended."""
        self._reader.join(10)
        with self._cond:
            rest = self.lines[self._taken:]
            self._taken = len(self.lines)
            return rest

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout=10):
        return self.proc.wait(timeout)

    def stop(self):
        end(self.proc, gently=True)
        self._reader.join(5)

    def kill(self):
        end(self.proc)


class Radio(Program):
    """The simulated radio on a pseudo-terminal; collects what it reports. `runner` goes in
    front of its command (chrt, say)."""

    def __init__(self, *args, runner=()):
        super().__init__([*runner, os.path.join(BIN, "radio-sim"), "--json", *args])
        self.path = self.next_line(10)

    def seen(self, kind=None):
        events = [json.loads(line) for line in self.all_lines()[1:]]
        return [e for e in events if kind is None or e["event"] == kind]

    def wait_for(self, kind, count=1, timeout=10):
        return wait_until(lambda: len(self.seen(kind)) >= count, timeout)

    def unplug(self):
        end(self.proc, gently=True)

    def close(self):
        self.stop()
        self.proc.stdout.close()


def in_sandbox(argv, ports=None, sysfs=None, folders=None):
    """argv run with a private /dev that holds only these ports ({name: path}), with the
    folder sysfs, when given, as its /sys, and each folder of `folders` ({test's folder: the
    system's}) in place of the system's."""
    binds = []
    for name, path in (ports or {}).items():
        binds += ["--port", f"{name}={path}"]
    if sysfs:
        binds += ["--sys", sysfs]
    for folder, target in (folders or {}).items():
        binds += ["--bind", f"{folder}={target}"]
    # Through this interpreter: a python3 found on PATH may be a slow wrapper.
    return [sys.executable, SANDBOX, *binds, "--", *argv]


# The unprivileged user that programs run as where a test needs one who may not open
# every port (switching to it needs root).
USER = "nobody"


_copies_for_user = {}


def reachable_by_user(program):
    """program itself when USER can run it there; else a copy that USER can run, since the
    build may be in a folder that only its owner can enter (a clone under /root)."""
    uid = pwd.getpwnam(USER).pw_uid
    folder = os.path.dirname(os.path.abspath(program))
    while True:
        st = os.stat(folder)
        if st.st_uid != uid and not st.st_mode & stat.S_IXOTH:
            break
        if folder == os.path.dirname(folder):
            return program
        folder = os.path.dirname(folder)
    if program not in _copies_for_user:
        shared = tempfile.mkdtemp(prefix="zorv-for-user-")
        os.chmod(shared, 0o755)
        atexit.register(shutil.rmtree, shared, True)
        _copies_for_user[program] = shutil.copy(program, shared)
    return _copies_for_user[program]


def as_user_in_sandbox(argv, groups=(), ports=None, sysfs=None):
    """argv as USER, in USER's own group and these supplementary groups (none when empty),
    with a private /dev as in_sandbox gives."""
    group = grp.getgrgid(pwd.getpwnam(USER).pw_gid).gr_name
    ids = ["--groups", ",".join(groups)] if groups else ["--clear-groups"]
    program = reachable_by_user(argv[0]) if os.path.isabs(argv[0]) else argv[0]
    return in_sandbox(["setpriv", "--reuid", USER, "--regid", group, *ids, "--", program, *argv[1:]], ports, sysfs)


def give_to_user(folder):
    """Makes folder and everything in it USER's, so that a program run as USER may write there."""
    uid = pwd.getpwnam(USER).pw_uid
    for top, dirs, files in os.walk(folder):
        for name in [top, *(os.path.join(top, n) for n in dirs + files)]:
            os.chown(name, uid, -1)


def _sysfs_file(root, rel, text):
    os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
    with open(os.path.join(root, rel), "w") as f:
        f.write(text)


def _sysfs_tty(root, name, device):
    """The tty `name` below the device folder `device`, linked from class/tty as Linux does."""
    own = f"{device}/tty/{name}"
    _sysfs_file(root, f"{own}/dev", "188:0\n")
    os.symlink("../../../" + os.path.basename(device), os.path.join(root, own, "device"))
    os.makedirs(os.path.join(root, "class/tty"), exist_ok=True)
    os.symlink("../../" + own, os.path.join(root, "class/tty", name))


def _sysfs_ch340(root, usb):
    """The radio's CH340 adapter as the USB device folder usb, with its port ttyUSB0."""
    for name, text in {"idVendor": "1a86", "idProduct": "7523", "manufacturer": "QinHeng Electronics",
                       "product": "USB Serial"}.items():
        _sysfs_file(root, f"{usb}/{name}", text + "\n")
    _sysfs_tty(root, "ttyUSB0", f"{usb}/{os.path.basename(usb)}:1.0/ttyUSB0")


def usb_sysfs(root):
    """A device tree, as Linux gives it in /sys, with one USB serial adapter: ttyUSB0."""
    _sysfs_ch340(root, "devices/pci0000:00/0000:00:14.0/usb1/1-1")
    os.chmod(root, 0o755)


def pi_sysfs(root):
    """A Raspberry Pi's device tree as /sys shows it: the PL011 UART ttyAMA0, which the device
    tree aliases serial1 and wires to the Bluetooth chip, and the radio's CH340 as ttyUSB0."""
    uart = "devices/platform/soc/fe201000.serial"
    node = "firmware/devicetree/base/soc/serial@7e201000"
    _sysfs_tty(root, "ttyAMA0", uart)
    _sysfs_file(root, f"{node}/bluetooth/compatible", "brcm,bcm43438-bt\0")
    _sysfs_file(root, "firmware/devicetree/base/aliases/serial1", "/soc/serial@7e201000\0")
    os.symlink("../../../../" + node, os.path.join(root, uart, "of_node"))
    _sysfs_ch340(root, "devices/platform/scb/fd500000.pcie/pci0000:00/0000:00:00.0/0000:01:00.0/usb1/1-1/1-1.3")


class WindowManager:
    """twm on this display, framing, placing and focusing windows as a desktop's does."""

    def __enter__(self):
        self._folder = tempfile.mkdtemp(prefix="zorv-twm-")
        config = os.path.join(self._folder, "twmrc")
        # The core font every X server has: twm gives up without its default fonts.
        with open(config, "w") as f:
            f.write('RandomPlacement\nUsePPosition "on"\n' +
                    "".join(f'{font} "fixed"\n' for font in ("TitleFont", "ResizeFont", "MenuFont", "IconFont",
                                                             "IconManagerFont")))
        self.proc = subprocess.Popen(["twm", "-f", config], env=dict(os.environ, LC_ALL="C"),
                                     stderr=subprocess.DEVNULL)
        # Its icon manager is made once it has taken charge of the screen.
        look = ["xdotool", "search", "--name", "^TWM Icon Manager$"]
        wait_for(lambda: subprocess.run(look, capture_output=True).returncode == 0, 10, "twm")
        return self

    def __exit__(self, *exc):
        kill_all([self.proc])
        shutil.rmtree(self._folder, ignore_errors=True)


def cli_env(home):
    """The command line's environment: no X display, and HOME set to home (unset for None)."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("HOME", None)
    if home is not None:
        env["HOME"] = home
    return env


def run_zorvsetime(args, home, ports=None, timeout=30, closed=None, program=None, sysfs=None):
    """The program's command line (the build's, or the command line `program`), with no X
    display and HOME set to home; in a private /dev holding these ports ({name: path}) when
    ports is given, with the folder sysfs as its /sys when that is, and with the standard
    stream `closed` (0, 1 or 2) closed when given. (status, out, err, seconds)."""
    argv = [*(program or [os.path.join(BIN, "zorvsetime")]), *args]
    sandboxed = ports is not None or sysfs is not None
    pipe = {n: (None if n == closed else subprocess.PIPE) for n in (1, 2)}
    start = time.monotonic()
    p = subprocess.run(in_sandbox(argv, ports, sysfs) if sandboxed else argv, stdout=pipe[1], stderr=pipe[2],
                       text=True, env=cli_env(home), timeout=timeout,
                       preexec_fn=None if closed is None else lambda: os.close(closed))
    return p.returncode, p.stdout, p.stderr, time.monotonic() - start


def start_zorvsetime(args, home):
    """The program's command line started in the background, as run_zorvsetime runs it."""
    return subprocess.Popen([os.path.join(BIN, "zorvsetime"), *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=cli_env(home))


def sandbox_problem(folders=None):
    """Why programs cannot get a private /dev here (with these folders in place of the
    system's, as in_sandbox takes them), or None when they can."""
    done = subprocess.run(in_sandbox(["true"], folders=folders), capture_output=True, text=True, timeout=30)
    if done.returncode == SKIP:
        return done.stderr.strip().removeprefix(SANDBOX_REFUSES)
    if done.returncode != 0:
        raise RuntimeError(f"tools/sandbox failed ({done.returncode}): {done.stderr.strip()}")
    return None


def kernel_clock_env(env, state):
    """env with the kernel's clock state, as the program sees it, set to "synchronised",
    "unsynchronised" or "unknown" (a library preloaded into it answers for the kernel)."""
    env = dict(env, LD_PRELOAD=os.path.join(BIN, "libkernel_clock_preload.so"), ZORV_KERNEL_CLOCK=state)
    if "ASAN_OPTIONS" in env:  # the sanitizer's runtime wants to be loaded first
        env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"
    return env


class App:
    """The real program (the build's, or the command line `program`), in a private /dev
    holding only the given ports ({name: path}), with HOME set to a folder of the caller's own.
    clock: the kernel's clock state it sees (kernel_clock_env), the machine's own when None.
    environ: more environment variables, each removed where its value is None. sysfs and
    folders: as in_sandbox takes them."""

    def __init__(self, home, env_home=True, ports=None, capture_errors=False, program=None, clock=None,
                 environ=None, sysfs=None, folders=None):
        env = dict(os.environ)
        if env_home is True:
            env["HOME"] = home
        elif env_home is None:
            env.pop("HOME", None)
        else:
            env["HOME"] = env_home
        if clock:
            env = kernel_clock_env(env, clock)
        for name, value in (environ or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        # A file, not a pipe: nothing reads it while the program runs.
        self._errors = tempfile.TemporaryFile(mode="w+") if capture_errors else None
        # The sandbox execs the program: this is the program's own process.
        self.proc = subprocess.Popen(in_sandbox(program or [os.path.join(BIN, "zorvsetime")], ports, sysfs, folders),
                                     env=env, stderr=self._errors)

    def wait(self, timeout=10):
        return self.proc.wait(timeout)

    def errors(self):
        """What the program wrote on standard error, once it has ended (capture_errors)."""
        self._errors.seek(0)
        return self._errors.read()

    def running(self):
        return self.proc.poll() is None

    def kill(self):
        end(self.proc)


class Home:
    """A fresh home folder, or the one at `path` (a Wine user's profile, say); knows where the
    program keeps its preferences."""

    def __init__(self, path=None):
        self.path = path or tempfile.mkdtemp(prefix="zorv-home-")
        self.data = os.path.join(self.path, DATA_FOLDER)
        self.prefs = os.path.join(self.data, SETTINGS_FILE)

    def save_port(self, port):
        os.makedirs(self.data, exist_ok=True)
        with open(self.prefs, "w") as f:
            f.write(prefs_text(port))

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


TIOCGEXCL = 0x80045440  # Linux: is the terminal's exclusive flag set?


def port_state(path):
    """What a run may leave changed on a port: its line settings, whether its exclusive flag is
    set, and whether another program holds its lock."""
    try:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError as e:
        if e.errno == errno.EBUSY:  # the exclusive flag keeps out all but root
            return "exclusive"
        raise
    try:
        exclusive = int.from_bytes(fcntl.ioctl(fd, TIOCGEXCL, bytes(4)), sys.byteorder) != 0
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            locked = False
        except BlockingIOError:
            locked = True
        return {"line": termios.tcgetattr(fd), "exclusive": exclusive, "locked": locked}
    finally:
        os.close(fd)


def start_early_in_a_second(fraction=0.1):
    """Sleeps until the UTC clock is `fraction` into a second, so that a run's waits fall at
    known moments; returns that second."""
    now = time.time()
    time.sleep((fraction - now % 1.0) % 1.0)
    return int(time.time())


def stop_and_continue(proc, second, stops):
    """Stops a started process and continues it, as Ctrl-Z or a machine too busy to run it
    would, at these moments: (stop, go) pairs, in seconds after the UTC second `second` began."""
    for stop, go in stops:
        time.sleep(max(0, second + stop - time.time()))
        proc.send_signal(signal.SIGSTOP)
        time.sleep(max(0, second + go - time.time()))
        proc.send_signal(signal.SIGCONT)


def assert_on_the_second(event):
    """Fails unless this simulated radio's event is a clock command that arrived on the second
    it names: "T" and that second in ten characters, its last byte no later after the second
    began than the program's own rule lets it leave."""
    if event.get("event") != "set_clock" or event["bytes"] != "T%10d" % event["seconds"]:
        raise AssertionError(f"not a clock command: {event}")
    if event["seconds"] != int(event["at"]):
        raise AssertionError(f"arrived in another second than it names: {event}")
    if not 0 <= event["offset_ms"] <= ON_THE_SECOND_MS:
        raise AssertionError(f"arrived {event['offset_ms']} ms into its second, later than {ON_THE_SECOND_MS} ms: "
                             f"{event}")


def run_tests(needs_sandbox=False):
    """unittest's main for an end-to-end script. A script that starts the real program
    needs the sandbox; where there is none it is skipped (exit 77), never run on the
    machine's own /dev. CI has the rights, so there a skip would only hide a fault."""
    if needs_sandbox:
        problem = sandbox_problem()
        if problem:
            if os.environ.get("CI"):
                print(f"FAIL: no private /dev under CI: {problem}", file=sys.stderr)
                sys.exit(1)
            print(f"SKIP: the program cannot be given a private /dev here: {problem}", file=sys.stderr)
            sys.exit(SKIP)
    unittest.main()
