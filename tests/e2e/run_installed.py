# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Starts an installed zorvsetime as the unprivileged user nobody in a /dev of its own (no
serial port) with a fresh home folder, and checks that it opens its windows: the main
window, titled with the version, and the port window. Usage: run_installed.py PROGRAM
(on the display tests/xrun gives; ZORV_BUILD names the build that made the package)."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdo  # noqa: E402
from harness import MAIN_TITLE, PORTS_TITLE, as_user_in_sandbox, give_to_user, sandbox_problem  # noqa: E402

program = sys.argv[1]
problem = sandbox_problem()
if problem:
    sys.exit("run_installed: no private /dev here: " + problem)
home = tempfile.mkdtemp(prefix="zorv-installed-")
give_to_user(home)
app = subprocess.Popen(as_user_in_sandbox([program]), env=dict(os.environ, HOME=home))
try:
    xdo.find_window(MAIN_TITLE, 20)
    xdo.find_window(PORTS_TITLE, 10)  # no radio answered
    if app.poll() is not None:
        sys.exit(f"run_installed: {program} ended with status {app.returncode}")
    if not os.path.isdir(os.path.join(home, "ubitx.files")):
        sys.exit("run_installed: no settings folder was made")
    print(f"{program}: main window ({MAIN_TITLE}) and port window shown")
finally:
    app.kill()
    app.wait(5)
    shutil.rmtree(home, ignore_errors=True)
