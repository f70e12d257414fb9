"""Starts an installed zorvsetime as an unprivileged user in a /dev of its own, with no
serial port and a fresh home folder, and checks that it opens its windows: the main window,
titled with the version, and the port window. Usage: run_installed.py PROGRAM VERSION
(on the display tests/xrun gives)."""
import os
import pwd
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import private_dev  # noqa: E402
import xdo  # noqa: E402

program, version = sys.argv[1], sys.argv[2]
why = private_dev.available()
if why:
    sys.exit("run_installed: " + why)
home = tempfile.mkdtemp(prefix="zorv-installed-")
os.chown(home, pwd.getpwnam("nobody").pw_uid, -1)
app = subprocess.Popen(private_dev.command([program], user="nobody"), env=dict(os.environ, HOME=home))
try:
    xdo.find_window("ZORV SET TIME - V" + version, 20)
    xdo.find_window("Configure Ports", 10)  # no radio answered
    if app.poll() is not None:
        sys.exit(f"run_installed: {program} ended with status {app.returncode}")
    print(f"{program} {version} runs: main window and port window shown")
    if not os.path.isdir(os.path.join(home, "ubitx.files")):
        sys.exit("run_installed: no settings folder was made")
finally:
    app.kill()
    app.wait(5)
    subprocess.run(["rm", "-rf", home])
