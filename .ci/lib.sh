# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

# What the .ci/ scripts share; each sources it with `. .ci/lib.sh` from the tree's top.
# POSIX sh.

# The script's name, for its messages.
ci_name=.ci/$(basename "$0")

fail() {
    echo "$ci_name: $*" >&2
    exit 1
}

# Installing needs root: sudo when not root already. apt never asks, and waits for another
# apt's lock instead of failing (several builds may share a machine).
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
apt_get() {
    $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# The version of the build in folder $1, as CMake wrote it from project().
build_version() {
    cat "$1/version.txt" || fail "$1 holds no build (no version.txt): run .ci/test first"
}

# Copies the tree as it is into folder $1, without builds or anything git ignores; a file
# deleted but not yet committed is left out too.
copy_tree() {
    mkdir -p "$1"
    git ls-files -z --cached --others --exclude-standard |
        tar --null --files-from=- --ignore-failed-read --warning=no-failed-read -cf - |
        tar -xf - -C "$1"
}

# Runs the rest of the arguments, a package build, in the copy of the tree in folder $1
# (dpkg-buildpackage writes its results next to the tree, so each build needs a folder of its
# own); its output goes to $1.log, whose end is shown when it fails.
build_package() {
    tree=$1
    shift
    if ! (cd "$tree" && "$@") >"$tree.log" 2>&1; then
        tail -n 40 "$tree.log" >&2
        fail "$* failed in $tree (log: $tree.log)"
    fi
}

# Checks the installed /usr/bin/zorvsetime as a user meets it (tests/e2e/run_installed.py),
# against the simulated radio of the test build in folder $1; the rest of the arguments run
# it (an emulator for another architecture).
check_installed() {
    native=$1
    shift
    ZORV_BUILD=$native tests/xrun python3 tests/e2e/run_installed.py /usr/bin/zorvsetime "$@"
}

# Removes the installed package $1 (NAME or NAME:ARCH) and checks that the program went with it.
purge_package() {
    apt_get purge -y "$1"
    [ ! -e /usr/bin/zorvsetime ] || fail "/usr/bin/zorvsetime is still there after $1 was purged"
}
