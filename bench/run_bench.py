# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""How close to the UTC second boundary the set-clock command goes out, from the window's
"Set Time" and from the command line, on an idle machine and with every core busy, for each
way the wait's last moments had their priority (the program's own right, RealtimeKit, none),
the CPU each costs, and what the program costs while idle. Run through bench/run. The
windowed programs run with a private /dev (tools/sandbox) whose only serial port is the
simulated radio's. ZORV_BENCH_PRESSES sets the presses and runs of each row (100)."""
import contextlib
import collections
import math
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "pylib"))
import xdo  # noqa: E402
from harness import (BIN, MAIN_TITLE, PORTS_TITLE, RADIO_PORT, RADIO_PORT_NAME, App, Home, Radio, in_sandbox,  # noqa: E402
                     sandbox_problem)

PRESSES = int(os.environ.get("ZORV_BENCH_PRESSES", "100"))
CORES = os.cpu_count()
# Root without CAP_SYS_NICE (RLIMIT_RTPRIO is 0): no right of its own to a real-time
# priority, and every file still its to open.
NO_RIGHT = ["setpriv", "--bounding-set", "-sys_nice", "--inh-caps", "-sys_nice", "--"]
FAKE_RTKIT = os.path.join(BIN, "fake-rtkit")


def permitted(runner):
    return subprocess.run([*runner, "true"], capture_output=True).returncode == 0


# The stand-in radio reads at a real-time priority where it may, so that a busy machine
# delays the program under test, not the one timing it.
RADIO_RUNNER = ["chrt", "--fifo", "50"] if permitted(["chrt", "--fifo", "50"]) else []


def percentile(values, p):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100.0 * len(ordered)) - 1)]


def summary(values):
    if not values:
        return "%25s" % "none"
    return "%7.3f %7.3f %7.3f" % (statistics.median(values), percentile(values, 95), max(values))


@contextlib.contextmanager
def busy_cores():
    """One busy loop more than the machine has cores, in a session of their own, as another
    program keeping every core busy."""
    loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"], start_new_session=True) for _ in range(CORES + 1)]
    try:
        time.sleep(0.5)
        yield
    finally:
        for p in loops:
            p.kill()
            p.wait()


@contextlib.contextmanager
def realtime_kit():
    """A message bus of its own with the tests' stand-in for RealtimeKit, which grants as the
    real one does (SCHED_RR for the asking thread); its address, for DBUS_SYSTEM_BUS_ADDRESS."""
    with tempfile.TemporaryDirectory(prefix="zorv-bench-bus-") as folder:
        address = "unix:path=%s/bus" % folder
        with open(os.path.join(folder, "bus.conf"), "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    '<busconfig><listen>%s</listen><auth>EXTERNAL</auth><policy context="default">'
                    '<allow user="*"/><allow own="*"/><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/></policy></busconfig>\n' % address)
        log = os.path.join(folder, "rtkit.log")
        procs = [subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + os.path.join(folder, "bus.conf")],
                                  stderr=subprocess.DEVNULL)]
        try:
            deadline = time.monotonic() + 5
            while not os.path.exists(os.path.join(folder, "bus")) and time.monotonic() < deadline:
                time.sleep(0.01)
            procs.append(subprocess.Popen([FAKE_RTKIT, address, "grant", log]))
            while not (os.path.exists(log) and "ready" in open(log).read()) and time.monotonic() < deadline:
                time.sleep(0.01)
            yield address
        finally:
            for p in procs:
                p.terminate()
                p.wait()


def window_path(runner, env, naive):
    """The window's "Set Time", in-process, then the naive sender: what the radio saw, what the
    program wrote, how each wait had its priority, the CPU per press, the port scan."""
    radio = Radio(runner=RADIO_RUNNER)
    try:
        out = subprocess.run(in_sandbox([*runner, os.path.join(BIN, "bench_set_time"), RADIO_PORT, str(PRESSES),
                                         str(naive)],
                                        {RADIO_PORT_NAME: radio.path}),
                             capture_output=True, text=True, check=True, env=env)
        radio.wait_for("set_clock", PRESSES + naive, 10)
    finally:
        radio.close()
    measured = {}
    for line in out.stdout.splitlines():
        if " " in line:
            key, value = line.split(" ", 1)
            measured.setdefault(key, []).append(value)
    events = radio.seen("set_clock")
    return {"arrived": [e["offset_ms"] for e in events[:PRESSES]],
            "naive": [e["offset_ms"] for e in events[PRESSES:PRESSES + naive]],
            "written": [float(v) for v in measured.get("press_written_ms", [])],
            "priority": measured.get("press_priority", []),
            "cpu": [float(v) for v in measured["press_cpu_ms"]],
            "scan": measured["port_scan_ms"][0].split()}


def child(argv, env):
    """Runs argv to its end; its standard output and the CPU time it took, user and system."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run(argv, stdout=subprocess.PIPE, text=True, env=env, check=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return out, 1000.0 * (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)


def command_line(runner, env):
    """`zorvsetime --set-time` run again and again, without a display: what the radio saw, what
    the program says it wrote and how its wait had its priority, and the CPU per run. No
    sandbox: --port names the radio, nothing scans /dev, and the launcher's own CPU would count
    as the program's."""
    radio = Radio(runner=RADIO_RUNNER)
    env = dict(env)
    env.pop("DISPLAY", None)
    program = os.path.join(BIN, "zorvsetime")
    written, cpu, priority = [], [], []
    try:
        for _ in range(PRESSES):
            # --force: a clock that is not synchronised is refused, and this machine's may not be.
            out, used = child([*runner, program, "--set-time", "--force", "--port", radio.path], env)
            cpu.append(used)
            m = re.search(r"written ([\d.]+) ms after", out)
            if m:
                written.append(float(m.group(1)))
            m = re.search(r"^Waited (for the second at .*)$", out, re.M)
            priority.append("waited " + m.group(1) if m else "not said")
        radio.wait_for("set_clock", PRESSES, 10)
    finally:
        radio.close()
    return {"arrived": [e["offset_ms"] for e in radio.seen("set_clock")], "written": written, "cpu": cpu,
            "priority": priority}


def start_cpu():
    """The CPU of starting the program alone, mostly loading its libraries."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    return [child([os.path.join(BIN, "zorvsetime"), "--version"], env)[1] for _ in range(PRESSES)]


def ways_had(texts):
    """How the presses of a row had their priority, counted: "100 own right"."""
    short = collections.Counter(re.sub(r"^waited for the second at ", "", t) for t in texts)
    return "; ".join("%d %s" % (n, way) for way, n in short.most_common())


def offsets_table():
    no_bus = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/system_bus_socket")
    ways = [("own right", [], lambda: contextlib.nullcontext(os.environ)),
            ("RealtimeKit", NO_RIGHT, realtime_kit),
            ("none", NO_RIGHT, lambda: contextlib.nullcontext(no_bus))]
    loads = [("idle", contextlib.nullcontext), ("%d busy loops" % (CORES + 1), busy_cores)]
    rows, cpu_rows, had, naive, scan = [], [], [], None, None
    for load_name, load in loads:
        for way, runner, bus in ways:
            with bus() as address:
                env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address) if isinstance(address, str) else dict(address)
                before = os.getloadavg()[0]
                with load():
                    window = window_path(runner, env, 0 if naive else PRESSES)
                    cli = command_line(runner, env)
                after = os.getloadavg()[0]
            naive = naive or window["naive"]
            scan = scan or window["scan"]
            name = "%s, %s" % (way, load_name)
            rows.append(('"Set Time", ' + name, window, before, after))
            rows.append(("--set-time, " + name, cli, before, after))
            had.append(('"Set Time", ' + name, ways_had(window["priority"])))
            had.append(("--set-time, " + name, ways_had(cli["priority"])))
            cpu_rows.append(('"Set Time" per press, ' + name, window["cpu"]))
            cpu_rows.append(("--set-time per run, " + name, cli["cpu"]))

    print("Set-clock command, ms after the start of the UTC second it names (%d of each)" % PRESSES)
    print("  written: the program's own clock as its write returned; arrived: the stand-in radio's")
    print("  reading of the last byte%s" % (", read at a real-time priority" if RADIO_RUNNER else ""))
    print("  priority: own right as root; RealtimeKit and none as root without CAP_SYS_NICE, with the")
    print("  tests' stand-in for RealtimeKit on a bus of its own, or with no system bus")
    print("%-40s %25s   %25s   %s" % ("", "written", "arrived", "load average"))
    print("%-40s %25s   %25s   %s" % ("sender, priority, machine", "median     p95     max",
                                         "median     p95     max", "before, after"))
    for name, got, before, after in rows:
        print("%-40s %s   %s   %.2f, %.2f" % (name, summary(got["written"]), summary(got["arrived"]), before, after))
    print("%-40s %25s   %s" % ("naive (send time() now), idle", "", summary(naive)))
    print("How each row's waits had their priority")
    for name, ways_said in had:
        print("  %-42s %s" % (name, ways_said))
    print("CPU time, ms")
    print("%-50s %s" % ("", " median     p95     max"))
    started = start_cpu()
    for name, values in cpu_rows + [("--version per run (starting alone), idle", started)]:
        print("%-50s %s" % (name, summary(values)))
    print("--set-time beyond starting, idle, own right: %.3f ms (medians)" % (statistics.median(cpu_rows[1][1]) -
                                                                             statistics.median(started)))
    print("Port scan of the private /dev: %s ms (%s)" % (scan[0], " ".join(scan[1:])))
    print("%d cores" % CORES)


def idle_cpu(seconds=20):
    """What the window costs while it waits, in the three states of an evening: connected, with
    the port window open (it rescans every second), and with the chosen port missing (it
    looks for it every second). At most 0.05 s of CPU a minute is the aim for each."""
    states = [("main window, connected", True, False), ("port window open", True, True),
              ("chosen port missing", False, False)]
    for name, connected, port_window in states:
        home = Home()
        radio = Radio()
        try:
            home.save_port(RADIO_PORT)
            app = App(home.path, ports={RADIO_PORT_NAME: radio.path} if connected else {})
            if connected:
                main = xdo.find_window(MAIN_TITLE, 15)
                if port_window:
                    xdo.focus(main)
                    xdo.key("p")
                    xdo.find_window(PORTS_TITLE, 10)
            else:
                xdo.find_window(PORTS_TITLE, 15)  # opens by itself: nothing answered
            time.sleep(2.0)
            def cpu():
                # The scheduler's own count, in nanoseconds, of every thread: finer than
                # /proc's clock ticks, of which a minute at this cost has only a few.
                total = 0
                for task in os.listdir("/proc/%d/task" % app.proc.pid):
                    with open("/proc/%d/task/%s/schedstat" % (app.proc.pid, task)) as f:
                        total += int(f.read().split()[0])
                return total / 1e9

            c0, t0 = cpu(), time.monotonic()
            time.sleep(seconds)
            c1, t1 = cpu(), time.monotonic()
            print("Idle CPU of zorvsetime, %s, over %.0f s: %.3f s CPU a minute (%.3f%% of one core)"
                  % (name, t1 - t0, 60 * (c1 - c0) / (t1 - t0), 100 * (c1 - c0) / (t1 - t0)))
            app.kill()
        finally:
            radio.close()
            home.remove()


if __name__ == "__main__":
    problem = sandbox_problem()
    if problem:
        sys.exit("bench: the programs cannot get a /dev of their own here: " + problem)
    if sys.argv[1:] != ["idle"]:  # bench/run idle: the idle figures alone
        offsets_table()
    idle_cpu()
