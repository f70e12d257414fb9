"""How close to the UTC second boundary the radio receives the set-clock command, and
what the program costs while idle. Run through bench/run. The programs run with a private
/dev (tests/sandbox) whose only serial port is the simulated radio's."""
import math
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import xdo  # noqa: E402
from harness import (BIN, MAIN_TITLE, RADIO_PORT, RADIO_PORT_NAME, App, Home, Radio, in_sandbox,  # noqa: E402
                     sandbox_problem)

PRESSES = 20


def percentile(values, p):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100.0 * len(ordered)) - 1)]


def offsets_table():
    radio = Radio()
    try:
        out = subprocess.run(in_sandbox([os.path.join(BIN, "bench_set_time"), RADIO_PORT, str(PRESSES)],
                                        {RADIO_PORT_NAME: radio.path}),
                             capture_output=True, text=True, check=True)
        radio.wait_for("set_clock", 2 * PRESSES, 10)
    finally:
        radio.close()
    lines = dict(line.split(" ", 1) for line in out.stdout.splitlines() if " " in line)
    events = radio.seen("set_clock")
    program = [e["offset_ms"] for e in events[:PRESSES]]
    naive = [e["offset_ms"] for e in events[PRESSES:2 * PRESSES]]
    print("Set-clock command: last byte at the radio, ms after the UTC second it names (%d each)" % PRESSES)
    print("%-28s %9s %9s %9s %9s" % ("sender", "median", "p95", "max", "min"))
    for name, values in (("zorvsetime \"Set Time\"", program), ("naive (send time() now)", naive)):
        print("%-28s %9.3f %9.3f %9.3f %9.3f" % (name, statistics.median(values), percentile(values, 95),
                                                  max(values), min(values)))
    print("Port scan of the private /dev: %s ms (%s)" % (lines["port_scan_ms"].split()[0],
                                                        " ".join(lines["port_scan_ms"].split()[1:])))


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
