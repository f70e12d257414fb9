"""Runs a program in a /dev of its own, so that it never sees this machine's serial ports
(/dev/ttyS0 here is the system console): a private mount namespace (unshare -m) whose /dev
is a fresh tmpfs holding only the basic devices and the pseudo-terminals a test binds in under
the names it chooses. Optionally a folder stands in for /sys, and the program runs as another
user (setpriv). Needs root."""
import os
import subprocess

# The shell side, run as root inside the new namespace; its arguments after the script are
# NAME=PTY pairs, then "--", then the command.
_SETUP = r'''
set -eu
# /mnt is only borrowed inside this namespace: nothing is left behind outside it.
mount -t tmpfs -o mode=755 tmpfs /mnt
root=/mnt/dev
mkdir "$root"
for n in null zero full random urandom tty ptmx; do
    touch "$root/$n"
    mount --bind "/dev/$n" "$root/$n"
done
mkdir "$root/pts" "$root/shm"
mount --bind /dev/pts "$root/pts"
mount --bind /dev/shm "$root/shm"
while [ "$1" != "--" ]; do
    touch "$root/${1%%=*}"
    mount --bind "${1#*=}" "$root/${1%%=*}"
    shift
done
shift
[ -z "${ZORV_SYSFS:-}" ] || mount --bind "$ZORV_SYSFS" /sys
mount --rbind "$root" /dev
unset ZORV_SYSFS
exec "$@"
'''


def available():
    """Why a private /dev cannot be made here, or "" when it can."""
    if os.geteuid() != 0:
        return "a private /dev needs root (mount namespaces and bind mounts)"
    done = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True)
    if done.returncode != 0:
        return "unshare -m failed: " + done.stderr.decode().strip()
    return ""


def command(cmd, ports=None, sysfs=None, user=None, groups=()):
    """The command line that runs `cmd` with a private /dev.

    ports: {name in /dev: existing pseudo-terminal path}, bound in under that name (the
    node keeps the pseudo-terminal's owner and mode).
    sysfs: a folder shown to the program as /sys.
    user: run as this user (name), with its own group and only the supplementary `groups`.
    """
    pairs = [f"{name}={path}" for name, path in (ports or {}).items()]
    run = list(cmd)
    if user:
        ids = ["--reuid", user, "--regid", _group_of(user)]
        ids += ["--groups", ",".join(groups)] if groups else ["--clear-groups"]
        run = ["setpriv", *ids, "--", *run]
    env = ["env", f"ZORV_SYSFS={sysfs or ''}"]
    return [*env, "unshare", "-m", "--propagation", "private", "sh", "-c", _SETUP, "private-dev", *pairs, "--", *run]


def _group_of(user):
    import grp
    import pwd
    return grp.getgrgid(pwd.getpwnam(user).pw_gid).gr_name
