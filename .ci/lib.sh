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
    package_tree=$1
    shift
    if ! (cd "$package_tree" && "$@") >"$package_tree.log" 2>&1; then
        tail -n 40 "$package_tree.log" >&2
        fail "$* failed in $package_tree (log: $package_tree.log)"
    fi
}

# Checks the installed /usr/bin/zorvsetime as a user meets it (tests/e2e/run_installed.py),
# against the simulated radio of the test build in folder $1; the rest of the arguments run
# it (an emulator for another architecture).
check_installed() {
    radio_build=$1
    shift
    ZORV_BUILD=$radio_build tools/xrun python3 tests/e2e/run_installed.py /usr/bin/zorvsetime "$@"
}

# Prints the test build's folder (ZORV_BUILD, else build/) as an absolute path, once it is
# seen to hold each program the arguments name in its bin/; fails naming them otherwise.
test_build_with() {
    tools_build=$(cd "${ZORV_BUILD:-build}" 2>/dev/null && pwd) || tools_build=
    for tool in "$@"; do
        [ -n "$tools_build" ] && [ -x "$tools_build/bin/$tool" ] ||
            fail "this needs a test build with $(echo "$@" | sed 's|[^ ]*|bin/&|g'): run .ci/test first, or set ZORV_BUILD to one"
    done
    echo "$tools_build"
}

# Removes the installed package $1 (NAME or NAME:ARCH) and checks that the program went with it.
purge_package() {
    apt_get purge -y "$1"
    [ ! -e /usr/bin/zorvsetime ] || fail "/usr/bin/zorvsetime is still there after $1 was purged"
}

# This system's release (bookworm, trixie...), as its os-release names it.
host_suite() {
    (. /etc/os-release && echo "${VERSION_CODENAME:?}") || fail "/etc/os-release names no release"
}

# Writes to file $2 the apt sources of Debian release $1 from the mirror this system's own apt
# sources use (its first URIs or deb line), so that a root of another release comes from the
# same place. For this system's own release its sources file is copied as it is.
suite_sources() {
    system_sources=/etc/apt/sources.list.d/debian.sources
    [ -f "$system_sources" ] || system_sources=/etc/apt/sources.list
    if [ "$1" = "$(host_suite)" ]; then
        cp "$system_sources" "$2"
        return
    fi
    mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p; s/^deb[[:space:]]\{1,\}\(\[[^]]*\][[:space:]]\{1,\}\)\{0,1\}\([^[:space:]]*\).*/\2/p' \
        "$system_sources" | head -n 1)
    [ -n "$mirror" ] || fail "$system_sources names no mirror"
    echo "deb $mirror $1 main" >"$2"
}

# The first of the package names that this system's package archive has (after apt-get update).
first_known() {
    for name in "$@"; do
        if apt-cache show --no-all-versions "$name" >/dev/null 2>&1; then
            echo "$name"
            return
        fi
    done
    fail "none of $* is in this system's package archive"
}

# FLTK's development package: 1.4 where the release has it (Debian 13 on, which also has 1.3;
# the two conflict), else 1.3.
fltk_package() {
    first_known libfltk1.4-dev libfltk1.3-dev
}
