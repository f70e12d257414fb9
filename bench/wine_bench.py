# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""What Wine can show of the Windows programs' timing: how close to the UTC second the radio
receives the clock command from the window's "Set Time" (zorvsetime.exe, pressed with the
mouse) and from the command line (zorvsetime.com --set-time), and the CPU each costs; and
what the plug-in watcher (zorvsetime.exe --watch) costs while no radio is there, as CPU
seconds an hour (ZORV_WATCHER_S seconds measured, 120 by default; ZORV_WATCHER_ONLY=1 runs
that alone). Wine
accepts a high-resolution timer without giving its precision, and its timings are Linux's
plus Wine's own: the figures say how the programs behave, not what a Windows PC gives.
Run through bench/wine, which gives it a private mount namespace and a display.

    wine_bench.py NATIVE-BUILD WINDOWS-BUILD"""
import os
import sys
import time

if len(sys.argv) != 3:
    sys.exit(__doc__)
os.environ["ZORV_BUILD"] = os.path.abspath(sys.argv[1])
WINDOWS_BIN = os.path.join(os.path.abspath(sys.argv[2]), "bin")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "pylib"))
import xdo  # noqa: E402
from harness import MAIN_TITLE, SET_TIME, Home, Radio, end  # noqa: E402
from wine import Wine, cover_serial_devices  # noqa: E402

from run_bench import PRESSES, child, summary  # noqa: E402

COM = 5


def cpu_ms(pid):
    """CPU time a process has had so far, all its threads, to the nanosecond (schedstat)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            total += int(f.read().split()[0])
    return total / 1e6


def table(title, rows):
    print(title)
    print("%-28s %s" % ("", " median     p95     max"))
    for name, values in rows:
        print("%-28s %s" % (name, summary(values)))


def server_pid(wine):
    """The wineserver of this prefix: it does part of each program's work (timers, the port)."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                name = os.path.basename(f.read().split(b"\0")[0])
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if name.startswith(b"wineserver") and b"WINEPREFIX=" + wine.prefix.encode() in env:
            return int(pid)
    sys.exit("bench/wine: no wineserver runs for the prefix " + wine.prefix)


def window(wine, radio):
    """Presses "Set Time" PRESSES times: the offsets, and the CPU of each press (the program's
    and the server's) from the click to the end of the second of events that follows it; then
    the CPU of as long a time without a press."""
    Home(wine.profile()).save_port(f"COM{COM}")
    app = wine.start([os.path.join(WINDOWS_BIN, "zorvsetime.exe")])
    server = server_pid(wine)
    try:
        main = xdo.find_window(MAIN_TITLE, 60)
        time.sleep(3)  # the connection's own waits are over
        program, press_cpu, server_cpu = [], [], []
        for press in range(PRESSES):
            before, server_before = cpu_ms(app.pid), cpu_ms(server)
            xdo.click(main, *SET_TIME)
            radio.wait_for("set_clock", press + 1, 5)
            time.sleep(1.2)
            press_cpu.append(cpu_ms(app.pid) - before)
            server_cpu.append(cpu_ms(server) - server_before)
        program = [e["offset_ms"] for e in radio.seen("set_clock")[-PRESSES:]]
        # The same time without a press: the clock's redraw each second, and Wine's own upkeep.
        idle_cpu, idle_server = [], []
        for _ in range(PRESSES // 4):
            before, server_before = cpu_ms(app.pid), cpu_ms(server)
            time.sleep(1.2)
            idle_cpu.append(cpu_ms(app.pid) - before)
            idle_server.append(cpu_ms(server) - server_before)
        xdo.close_window(main)
        app.wait(15)
        return program, press_cpu, server_cpu, idle_cpu, idle_server
    finally:
        end(app)


def command_line(wine, radio):
    """zorvsetime.com --set-time PRESSES times: the offsets and each whole run's CPU, and the
    CPU of --version (starting Wine and the program alone)."""
    program = os.path.join(WINDOWS_BIN, "zorvsetime.com")
    sets = len(radio.seen("set_clock"))
    run = ["wine", program, "--set-time", "--force", "--port", f"COM{COM}"]
    cpu = [child(run, wine.env)[1] for _ in range(PRESSES)]
    radio.wait_for("set_clock", sets + PRESSES, 10)
    start_cpu = [child(["wine", program, "--version"], wine.env)[1] for _ in range(PRESSES)]
    return [e["offset_ms"] for e in radio.seen("set_clock")[sets:]], cpu, start_cpu


def watcher_idle(wine):
    """The watcher with no radio, after its start: its CPU and the wineserver's over the
    measured time, and both as seconds an hour."""
    seconds = float(os.environ.get("ZORV_WATCHER_S", "120"))
    # What the wineserver spends anyway (Wine's own services), for the same time without it.
    wine.run(["cmd", "/c", "exit"])
    server = server_pid(wine)
    time.sleep(5)
    server_before, t0 = cpu_ms(server), time.monotonic()
    time.sleep(seconds)
    baseline = (cpu_ms(server) - server_before) / (time.monotonic() - t0)
    watcher = wine.start([os.path.join(WINDOWS_BIN, "zorvsetime.exe"), "--watch", "--port", "COM9"])
    try:
        time.sleep(5)  # Wine's start-up is over
        if watcher.poll() is not None:
            sys.exit("bench/wine: the watcher ended at once (another one runs for this user?)")
        before, server_before, t0 = cpu_ms(watcher.pid), cpu_ms(server), time.monotonic()
        time.sleep(seconds)
        spent, server_spent, span = cpu_ms(watcher.pid) - before, cpu_ms(server) - server_before, time.monotonic() - t0
    finally:
        end(watcher)
    hour = 3600 / span
    print("Under Wine: the watcher with no radio, %.0f s measured" % span)
    print("  its own CPU:      %8.1f ms, %.3f s an hour" % (spent, spent * hour / 1000))
    print("  the wineserver's: %8.1f ms, %.3f s an hour; without the watcher %.3f s an hour, so the"
          % (server_spent, server_spent * hour / 1000, baseline * 3600 / 1000))
    share = (server_spent / span - baseline) * 3600 / 1000
    print("  watcher's share of it %.3f s an hour (the server's part of its rescans and waits%s)"
          % (share, "; below zero: lost in the server's own upkeep, which varies more" if share < 0 else ""))


def main():
    uncover = cover_serial_devices()
    wine = Wine()
    radio = Radio()
    try:
        if os.environ.get("ZORV_WATCHER_ONLY"):
            watcher_idle(wine)
            return
        wine.link_com(COM, radio.path)
        load_before = os.getloadavg()[0]
        program, press_cpu, server_cpu, idle_cpu, idle_server = window(wine, radio)
        cli, cli_cpu, start_cpu = command_line(wine, radio)
        table("Under Wine: set-clock command, last byte at the radio, ms after the UTC second it names (%d each)"
              % PRESSES, [("zorvsetime.exe \"Set Time\"", program), ("zorvsetime.com --set-time", cli)])
        table("Under Wine: CPU time, ms", [("\"Set Time\", per press", press_cpu),
                                           ("  and the wineserver's", server_cpu),
                                           ("no press, the same 1.2 s", idle_cpu),
                                           ("  and the wineserver's", idle_server),
                                           ("--set-time, whole run", cli_cpu), ("--version, whole run", start_cpu)])
        print("Load average (1 min): %.2f before, %.2f after, on %d cores" % (load_before, os.getloadavg()[0],
                                                                            os.cpu_count()))
        watcher_idle(wine)
    finally:
        radio.close()
        wine.close()
        uncover()


if __name__ == "__main__":
    main()
