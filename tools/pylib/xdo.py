# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Small helpers for driving real windows with xdotool (real XTEST input)."""

import functools
import os
import subprocess

from harness import BIN, end, wait_for, wait_until


def xdotool(*args, check=True):
    """Runs one xdotool command and returns its standard output."""
    done = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=30)
    if check and done.returncode != 0:
        raise RuntimeError(f"xdotool {' '.join(map(str, args))} failed: {done.stderr.strip()}")
    return done.stdout


@functools.lru_cache(maxsize=None)
def imagemagick(tool):
    """The first program of this name on PATH that is ImageMagick's (another may take the name)."""
    for folder in os.environ.get("PATH", os.defpath).split(os.pathsep):
        path = os.path.join(folder, tool)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            done = subprocess.run([path, "-version"], capture_output=True, text=True, timeout=30)
            if "ImageMagick" in done.stdout:
                return path
    raise RuntimeError(f"no ImageMagick '{tool}' on PATH (.ci/install-deps installs it)")


def visible_windows():
    """Ids of all mapped windows, named or not."""
    out = xdotool("search", "--onlyvisible", "--name", "", check=False)
    return {int(w) for w in out.split()}


def find_window(title, timeout=10):
    """Waits for a mapped window with exactly this title and returns its id."""
    return wait_for(lambda: next(iter(titled(title)), None), timeout, f"window '{title}'")


def geometry(wid):
    """(x, y, width, height) of a window, on the screen."""
    fields = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", wid).split())
    return tuple(int(fields[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def size(wid):
    """(width, height) of a window."""
    return geometry(wid)[2:]


def colours(wid):
    """Number of distinct colours in a window's current picture (ImageMagick's import)."""
    done = subprocess.run([imagemagick("import"), "-window", str(wid), "-format", "%k", "info:"],
                          capture_output=True, text=True, timeout=30)
    return int(done.stdout.strip() or 0) if done.returncode == 0 else 0


def wait_drawn(wid, timeout=10):
    """Waits until a window shows more than a plain background, that is, its program has drawn it."""
    wait_for(lambda: colours(wid) > 2, timeout, f"window {wid} to be drawn")


def click(wid, x, y):
    """Clicks button 1 at (x, y) relative to the window."""
    xdotool("mousemove", "--window", wid, x, y, "click", "1")


def focus(wid):
    """Gives the window the X keyboard focus, so that real key presses reach it."""
    xdotool("windowfocus", "--sync", wid)


def key(*names):
    xdotool("key", *names)


def type_text(text):
    xdotool("type", text)


def titled(title):
    """Ids of the mapped windows with exactly this title, now (no waiting)."""
    out = xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False)
    return [int(w) for w in out.split()]


def close_window(wid):
    """What a window manager's close box does: sends the window WM_DELETE_WINDOW."""
    subprocess.run([os.path.join(BIN, "wm-close"), str(wid)], check=True, timeout=30)


def screenshot(wid, path):
    subprocess.run([imagemagick("import"), "-window", str(wid), path], check=True, timeout=30)


def pixels(wid, x, y, w, h):
    """Raw RGB bytes of a region of a window."""
    done = subprocess.run([imagemagick("import"), "-window", str(wid), "-crop", f"{w}x{h}+{x}+{y}", "rgb:-"],
                          capture_output=True, check=True, timeout=30)
    return done.stdout


def reference_picture(argv, title, region, timeout=10, save=None):
    """The region (x, y, w, h) of the new window `title` that the program argv shows, once
    drawn: the program's own window showing an expected text, to compare a real one with.
    `save` names a file for a screenshot of the whole window, for a failure to show."""
    before = set(titled(title))
    proc = subprocess.Popen(argv)
    try:
        wid = wait_for(lambda: next(iter(set(titled(title)) - before), None), timeout, f"a new window '{title}'")
        wait_drawn(wid)
        if save:
            screenshot(wid, save)
        return pixels(wid, *region)
    finally:
        end(proc)
        wait_until(lambda: set(titled(title)) <= before, 5)
