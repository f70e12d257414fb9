# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""How close to the UTC second boundary the radio receives the set-clock command, from the
window's "Set Time" and from the command line, the CPU each costs, and what the program
costs while idle. Run through bench/run. The windowed programs run with a private /dev
(tests/sandbox) whose only serial port is the simulated radio's."""
import math
import os
import resource
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "pylib"))
import xdo  # noqa: E402
from harness import (BIN, MAIN_TITLE, RADIO_PORT, RADIO_PORT_NAME, App, Home, Radio, in_sandbox,  # noqa: E402
                     sandbox_problem)

PRESSES = 20


def percentile(values, p):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100.0 * len(ordered)) - 1)]


def table(title, rows):
    print(title)
    print("%-28s %9s %9s %9s %9s" % ("sender", "median", "p95", "max", "min"))
    for name, values in rows:
        print("%-28s %9.3f %9.3f %9.3f %9.3f" % (name, statistics.median(values), percentile(values, 95),
                                                  max(values), min(values)))


def window_path():
    """The program's own "Set Time", in-process, then the naive sender: offsets, CPU per press."""
    radio = Radio()
    try:
        out = subprocess.run(in_sandbox([os.path.join(BIN, "bench_set_time"), RADIO_PORT, str(PRESSES)],
                                        {RADIO_PORT_NAME: radio.path}),
                             capture_output=True, text=True, check=True)
        radio.wait_for("set_clock", 2 * PRESSES, 10)
    finally:
        radio.close()
    measured = {}
    for line in out.stdout.splitlines():
        if " " in line:
            key, value = line.split(" ", 1)
            measured.setdefault(key, []).append(value)
    events = radio.seen("set_clock")
    program = [e["offset_ms"] for e in events[:PRESSES]]
    naive = [e["offset_ms"] for e in events[PRESSES:2 * PRESSES]]
    press_cpu = [float(v) for v in measured["press_cpu_ms"]]
    return program, naive, press_cpu, measured["port_scan_ms"][0].split()


def child_cpu_ms(argv, env):
    """Runs argv to its end; the CPU time it took, user and system."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(argv, stdout=subprocess.DEVNULL, env=env, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return 1000.0 * (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)


def command_line():
    """`zorvsetime --set-time` run again and again, without a display: offsets and CPU per run,
    and the CPU of starting the program alone. No sandbox: --port names the radio, nothing scans
    /dev, and the launcher's own CPU would count as the program's."""
    radio = Radio()
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    program = os.path.join(BIN, "zorvsetime")
    try:
        # --force: a clock that is not synchronised is refused, and this machine's may not be.
        cpu = [child_cpu_ms([program, "--set-time", "--force", "--port", radio.path], env) for _ in range(PRESSES)]
        radio.wait_for("set_clock", PRESSES, 10)
    finally:
        radio.close()
    start_cpu = [child_cpu_ms([program, "--version"], env) for _ in range(PRESSES)]
    return [e["offset_ms"] for e in radio.seen("set_clock")], cpu, start_cpu


def offsets_table():
    load_before = os.getloadavg()[0]
    program, naive, press_cpu, scan = window_path()
    cli, cli_cpu, start_cpu = command_line()
    table("Set-clock command: last byte at the radio, ms after the UTC second it names (%d each)" % PRESSES,
          [("zorvsetime \"Set Time\"", program), ("zorvsetime --set-time", cli),
           ("naive (send time() now)", naive)])
    table("CPU time, ms", [("\"Set Time\", per press", press_cpu), ("--set-time, whole run", cli_cpu),
                           ("--version, whole run", start_cpu)])
    print("Port scan of the private /dev: %s ms (%s)" % (scan[0], " ".join(scan[1:])))
    # Other work on the machine delays wake-ups and preempts spins: say how busy it was.
    print("Load average (1 min): %.2f before, %.2f after, on %d cores" % (load_before, os.getloadavg()[0],
                                                                        os.cpu_count()))


def idle_cpu(seconds=10):
    home = Home()
    radio = Radio()
    try:
        home.save_port(RADIO_PORT)
        app = App(home.path, ports={RADIO_PORT_NAME: radio.path})
        xdo.find_window(MAIN_TITLE, 15)
        time.sleep(1.0)
        tick = os.sysconf("SC_CLK_TCK")

        def cpu():
            with open("/proc/%d/stat" % app.proc.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / tick

        c0, t0 = cpu(), time.monotonic()
        time.sleep(seconds)
        c1, t1 = cpu(), time.monotonic()
        print("Idle CPU of zorvsetime over %.0f s: %.2f%% of one core (%.3f s CPU)"
              % (t1 - t0, 100 * (c1 - c0) / (t1 - t0), c1 - c0))
        app.kill()
    finally:
        radio.close()
        home.remove()


if __name__ == "__main__":
    problem = sandbox_problem()
    if problem:
        sys.exit("bench: the programs cannot get a /dev of their own here: " + problem)
    offsets_table()
    idle_cpu()
