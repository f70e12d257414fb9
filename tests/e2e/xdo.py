"""Small xdotool helpers for end-to-end checks under Xvfb (no window manager there)."""
import re
import subprocess
import time


def xdotool(*args, check=True):
    r = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=30)
    if check and r.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(map(str, args))} failed: {r.stderr.strip()}")
    return r.stdout


def find_window(title, timeout=15.0):
    """Polls until a visible window with exactly this title exists; returns its id."""
    pattern = "^" + re.sub(r"([][.*+?^$(){}|\\])", r"\\\1", title) + "$"
    deadline = time.monotonic() + timeout
    while True:
        ids = xdotool("search", "--onlyvisible", "--name", pattern, check=False).split()
        if ids:
            return ids[0]
        if time.monotonic() >= deadline:
            raise AssertionError(f"no window titled {title!r} within {timeout} s")
        time.sleep(0.05)


def focus(wid):
    """Gives the window the keyboard focus; keys then go through XTEST like a person's."""
    xdotool("windowfocus", "--sync", wid)


def click(wid, x, y, button=1):
    """Clicks at window-relative coordinates."""
    xdotool("mousemove", "--window", wid, x, y, "click", button)


def type_text(text):
    xdotool("type", text)


def key(*keys):
    xdotool("key", *keys)
