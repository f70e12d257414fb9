// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The platform seam on Linux: $HOME, /dev and /sys, CLOCK_REALTIME with timerfd, and the
// kernel's clock state from adjtimex.

#include "platform/platform.h"
#include "platform/sched_attr_linux.h"

#include "platform/device_text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <systemd/sd-device.h>
#include <systemd/sd-event.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/timerfd.h>
#include <sys/timex.h>
#include <unistd.h>

namespace platform {

const char HOME_VARIABLE[] = "HOME";
const char EXAMPLE_PORT[] = "/dev/ttyUSB0";
const char PORT_WORD[] = "PATH";
const bool COM_PORT_NAMES = false;

std::string data_folder(const std::string& name)
{
    const char* home = getenv(HOME_VARIABLE);
    if (!home || !*home)
        return "";
    std::string path = home;
    if (path.back() != '/')
        path += '/';
    path += name + '/';
    if (mkdir(path.c_str(), 0777) != 0) {
        struct stat st;
        if (errno != EEXIST || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return "";
    }
    return path;
}

std::string find_data_folder(const std::string& name, HomeProblem* why, std::string* home)
{
    const char* env = getenv(HOME_VARIABLE);
    *why = HomeProblem::NotSet;
    *home = env ? env : "";
    if (home->empty())
        return "";
    struct stat st;
    *why = HomeProblem::Unreadable;
    if (stat(home->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(home->c_str(), X_OK) != 0)
        return "";
    *why = HomeProblem::Usable;
    return *home + (home->back() == '/' ? "" : "/") + name + '/';
}

void keep_out_of_home()
{
    // Not a folder: every mkdir below it fails, whoever runs the program.
    setenv("HOME", "/dev/null", 1);
}

void open_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, as the ones below are open by now.
        int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd)
            close(null);
    }
}

std::string serial_port_folder()
{
    return "/dev";
}

namespace {

// A device name that shows as it is: a driver's ttyUSB0, never control characters or spaces.
bool plain_name(const char* name)
{
    if (!*name || name[0] == '.')
        return false;
    for (const char* c = name; *c; ++c)
        if (!isalnum(static_cast<unsigned char>(*c)) && !strchr("._-:+", *c))
            return false;
    return true;
}

} // namespace

std::vector<std::string> serial_port_candidates(const std::string& folder, const std::string& sysroot)
{
    // Names under which Linux drivers create serial ports.
    static const char* const prefixes[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "rfcomm"};
    std::vector<std::string> found;
    auto add = [&](const char* name) {
        const std::string path = folder + "/" + name;
        if (plain_name(name) && std::find(found.begin(), found.end(), path) == found.end())
            found.push_back(path);
    };
    DIR* d = opendir(folder.c_str());
    if (!d)
        return found;
    while (const dirent* e = readdir(d)) {
        for (const char* p : prefixes) {
            if (strncmp(e->d_name, p, strlen(p)) == 0) {
                add(e->d_name);
                break;
            }
        }
    }
    closedir(d);
    // The device tree's ttys with hardware behind them (virtual consoles and pseudo-terminals
    // have none), under whatever name their driver gives them, where the folder has the node.
    if (DIR* t = sysroot.empty() ? nullptr : opendir((sysroot + "/class/tty").c_str())) {
        while (const dirent* e = readdir(t)) {
            struct stat st;
            const std::string node = folder + "/" + e->d_name;
            if (e->d_name[0] != '.' && stat((sysroot + "/class/tty/" + e->d_name + "/device").c_str(), &st) == 0 &&
                stat(node.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
                add(e->d_name);
        }
        closedir(t);
    }
    return found;
}

namespace {

// The first line of a sysfs attribute, "" when there is none. What a device reports (its
// maker, product, serial number) is its own choice of bytes: it enters as printable text, with
// anything that could end a line, move a terminal's cursor or break UTF-8 shown as escapes.
std::string attribute(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return device_printable(line);
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The USB device folder above a port's tty in the device tree, "" when it hangs below none.
std::string usb_device_folder(const std::string& name, const std::string& sysroot, bool& known)
{
    char root[PATH_MAX], real[PATH_MAX];
    std::string link = sysroot + "/class/tty/" + name + "/device";
    known = realpath(sysroot.c_str(), root) && realpath(link.c_str(), real);
    if (!known)
        return "";
    // A USB adapter's tty hangs below the USB device, which names its maker and product.
    const std::string top = root;
    for (std::string dir = real; dir.size() > top.size() && dir.compare(0, top.size(), top) == 0;
         dir.erase(dir.rfind('/')))
        if (exists(dir + "/idVendor"))
            return dir;
    return "";
}

std::string base_name(const std::string& device)
{
    return device.substr(device.rfind('/') + 1);
}

// A device-tree property holding a string: the text up to its terminating NUL.
std::string dt_string(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

// A UART of the board itself (a Raspberry Pi's ttyAMA0 and ttyS0), as the device tree that
// the board's firmware hands the kernel declares it: the board's own serial port, with the
// tree's alias for it (serial0, serial1: Raspberry Pi OS links /dev/serial0 and /dev/serial1
// by those) and whether its Bluetooth chip is wired to it. False for a port no tree declares.
bool board_port(const std::string& name, const std::string& sysroot, PortDevice& port)
{
    char node[PATH_MAX], base[PATH_MAX];
    const std::string tree = sysroot + "/firmware/devicetree/base";
    if (!realpath((sysroot + "/class/tty/" + name + "/device/of_node").c_str(), node) ||
        !realpath(tree.c_str(), base))
        return false;
    std::string path = node;
    if (path.compare(0, strlen(base), base) != 0)
        return false;
    path.erase(0, strlen(base)); // "/soc/serial@7e215040", as the aliases name it

    std::string alias;
    if (DIR* d = opendir((tree + "/aliases").c_str())) {
        while (const dirent* e = readdir(d))
            if (strncmp(e->d_name, "serial", 6) == 0 && dt_string(tree + "/aliases/" + e->d_name) == path)
                alias = e->d_name;
        closedir(d);
    }
    const std::string bt = std::string(node) + "/bluetooth";
    port.kind = PortDevice::Board;
    port.alias = alias;
    port.bluetooth = exists(bt) && dt_string(bt + "/status").compare(0, 8, "disabled") != 0;
    return true;
}

// A USB device folder's maker, product and ids, as a port's description gives them.
PortDevice usb_port_device(const std::string& dir)
{
    PortDevice port;
    port.kind = PortDevice::Usb;
    std::string maker = attribute(dir + "/manufacturer"), product = attribute(dir + "/product");
    port.name = maker.empty() || product.empty() ? maker + product : maker + " " + product;
    port.vendor = attribute(dir + "/idVendor");
    port.product = attribute(dir + "/idProduct");
    return port;
}

} // namespace

PortDevice serial_port_device(const std::string& device, const std::string& sysroot)
{
    PortDevice port;
    std::string name = base_name(device);
    if (name.empty() || serial_port_absent(device, sysroot))
        return port;
    if (name.compare(0, 6, "rfcomm") == 0) {
        port.kind = PortDevice::Bluetooth;
        return port;
    }
    bool known;
    std::string dir = usb_device_folder(name, sysroot, known);
    if (!known)
        return port;
    if (dir.empty()) {
        if (!board_port(name, sysroot, port))
            port.kind = PortDevice::BuiltIn;
        return port;
    }
    return usb_port_device(dir);
}

UsbDevice usb_device(const std::string& name, const std::string& sysroot)
{
    bool known;
    const std::string dir = usb_device_folder(name, sysroot, known);
    if (dir.empty())
        return {};
    return UsbDevice{true, attribute(dir + "/idVendor"), attribute(dir + "/idProduct"), attribute(dir + "/serial")};
}

bool serial_port_plugged_in(const std::string& device, const std::string& sysroot)
{
    std::string name = base_name(device);
    bool known;
    return name.compare(0, 6, "rfcomm") == 0 || !usb_device_folder(name, sysroot, known).empty();
}

bool serial_port_absent(const std::string& device, const std::string& sysroot)
{
    std::string name = base_name(device);
    if (name.empty() || sysroot.empty())
        return false;
    // The serial core gives an empty UART slot the type 0 (unknown); USB ports have no type.
    return attribute(sysroot + "/class/tty/" + name + "/type") == "0";
}

std::string serial_port_sysroot()
{
    return "/sys";
}

std::string serial_port_group(const std::string& device)
{
    // Debian's udev rules give serial ports to the group dialout; name the device's own
    // group when it has another, but never advise joining root's, nor tty (which may write
    // to every user's terminal).
    std::string name = "dialout";
    struct stat st;
    if (stat(device.c_str(), &st) == 0 && st.st_gid != 0)
        if (const struct group* g = getgrgid(st.st_gid))
            if (std::string(g->gr_name) != "tty")
                name = g->gr_name;
    return name;
}

namespace {

// The processes that /proc/locks shows holding a lock on the file `st` describes.
std::vector<int> lock_holders(const struct stat& st)
{
    char file[64];
    snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
             static_cast<unsigned long long>(st.st_ino));
    std::vector<int> pids;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 4242 00:05:87 0 EOF"; a waiter's line has "->" after the number.
        std::istringstream words(line);
        std::string number, kind, mode, access, pid, where;
        if (words >> number >> kind >> mode >> access >> pid >> where && kind != "->" && where == file)
            pids.push_back(atoi(pid.c_str()));
    }
    return pids;
}

std::vector<std::string> folder_names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Has the USB interface folder a tty below it: usb-serial's port (ttyUSB0/) or cdc-acm's (tty/)?
bool interface_has_tty(const std::string& dir)
{
    for (const std::string& name : folder_names(dir))
        if (name == "tty" || name.compare(0, 6, "ttyUSB") == 0)
            return true;
    return false;
}

} // namespace

std::string device_node_id(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_rdev);
}

std::vector<PortHolder> port_lockers(const std::string& path)
{
    std::vector<PortHolder> lockers;
    struct stat port;
    if (stat(path.c_str(), &port) != 0 || !S_ISCHR(port.st_mode))
        return lockers;
    const int self = getpid();
    for (int pid : lock_holders(port))
        if (pid != self)
            lockers.push_back(PortHolder{pid, attribute("/proc/" + std::to_string(pid) + "/comm"), true});
    std::sort(lockers.begin(), lockers.end(), [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return lockers;
}

std::vector<PortHolder> port_holders(const std::string& path)
{
    std::vector<PortHolder> holders;
    struct stat port;
    if (stat(path.c_str(), &port) != 0 || !S_ISCHR(port.st_mode))
        return holders;
    DIR* proc = opendir("/proc");
    if (!proc)
        return holders;
    const std::string self = std::to_string(getpid());
    while (const dirent* p = readdir(proc)) {
        const std::string pid = p->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        // Another user's process keeps its descriptors to itself, unless we are root.
        const std::string fds = "/proc/" + pid + "/fd";
        DIR* d = opendir(fds.c_str());
        if (!d)
            continue;
        bool holds = false;
        while (const dirent* f = readdir(d)) {
            struct stat st;
            if (f->d_name[0] != '.' && stat((fds + "/" + f->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == port.st_rdev) {
                holds = true;
                break;
            }
        }
        closedir(d);
        if (holds)
            holders.push_back(PortHolder{std::stoi(pid), attribute("/proc/" + pid + "/comm"), false});
    }
    closedir(proc);
    // Of those, the ones holding its lock are the ones keeping others out (a program that
    // merely has it open, as the far end of a test's line does, is not).
    const std::vector<int> locking = lock_holders(port);
    std::vector<PortHolder> keepers;
    for (PortHolder& h : holders)
        if ((h.locks = std::find(locking.begin(), locking.end(), h.pid) != locking.end()))
            keepers.push_back(h);
    if (!keepers.empty())
        holders = keepers;
    std::sort(holders.begin(), holders.end(), [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

namespace {

// Why a mark cannot be forged, blocked or made to hang its reader:
// - Each mark has a name of its own: the device's numbers and role, then a random part
//   (getrandom). A file planted under a name a holder would use can only sit beside the real
//   mark, never take its place, and a holder renames its mark into view already locked, so
//   none is ever seen half made.
// - Only a plain file with one link is looked at (fstatat without following links: a link, a
//   FIFO or a device at a mark's place is never opened), and then only from someone who
//   could hold the port anyway: root, the device's owner, or a member of its group (the
//   holder gives its mark the device's group, which only a member may). Anyone else may plant
//   what they like: it is passed over.
// - It is opened O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY and checked again with fstat
//   (the same file, still plain) before its lock is tried, without waiting: a file swapped in
//   between is not read, and no open or lock can block.
// - A mark counts while its holder keeps it locked: the lock goes with the holder's last
//   descriptor, even when the process is killed, so a mark left behind counts for nothing
//   (and is cleared by the next holder that may remove it).
// Made when first asked: a test's folder may be given before this file's statics are made.
std::string& mark_folder()
{
    static std::string folder = "/dev/shm";
    return folder;
}

const char MARK_START[] = "zorvsetime-port-";

struct MarkDevice {
    struct stat node;
    std::string prefix; // every mark of this device and role starts so
};

// The device at `path` and the start of its marks' names in `role`; false when there is none.
bool mark_device(const std::string& path, PortRole role, MarkDevice& d)
{
    if (stat(path.c_str(), &d.node) != 0 || !S_ISCHR(d.node.st_mode))
        return false;
    // The device's numbers, and the node's own (two pseudo-terminal instances share numbers).
    char name[128];
    snprintf(name, sizeof name, "%s%u.%u-%x.%x.%llu-%s.", MARK_START, major(d.node.st_rdev), minor(d.node.st_rdev),
             major(d.node.st_dev), minor(d.node.st_dev), static_cast<unsigned long long>(d.node.st_ino),
             role == PortRole::Window ? "window" : "set-time");
    d.prefix = name;
    return true;
}

// Whether a mark with these facts was made by someone who could hold the device anyway.
bool trusted_mark(const struct stat& mark, const struct stat& device)
{
    if (!S_ISREG(mark.st_mode) || mark.st_nlink != 1)
        return false;
    return mark.st_uid == 0 || mark.st_uid == geteuid() || mark.st_uid == device.st_uid ||
           (mark.st_gid == device.st_gid && (device.st_mode & S_IWGRP));
}

// One of this device's marks in the open folder `dir`: its descriptor, opened without
// blocking and checked; -1 when it is none of ours (`foreign` then says so).
int open_mark(int dir, const char* name, const struct stat& device, bool& foreign)
{
    struct stat seen, opened;
    foreign = true;
    if (fstatat(dir, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        foreign = false; // gone meanwhile
        return -1;
    }
    if (!trusted_mark(seen, device))
        return -1;
    const int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        foreign = false;
        return -1;
    }
    if (fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino ||
        !trusted_mark(opened, device)) {
        close(fd);
        return -1;
    }
    foreign = false;
    return fd;
}

// The marks this process holds, for the interrupt handler: fixed slots it can read at any
// moment (0 free, 1 being filled or emptied, 2 in force).
struct MarkSlot {
    std::atomic<int> state{0};
    int fd = -1;
    pid_t owner = 0; // a child forked from the holder never takes the holder's marks away
    char name[PATH_MAX];
};
MarkSlot mark_slots[16];

void forget_mark(int fd)
{
    for (MarkSlot& slot : mark_slots) {
        int in_force = 2;
        if (slot.fd == fd && slot.state.compare_exchange_strong(in_force, 1)) {
            slot.fd = -1;
            slot.state = 0;
            return;
        }
    }
}

bool remember_mark(int fd, const std::string& name)
{
    static const bool at_exit = std::atexit(remove_marks_now) == 0;
    (void)at_exit;
    if (name.size() >= PATH_MAX)
        return false;
    for (MarkSlot& slot : mark_slots) {
        int free = 0;
        if (slot.state.compare_exchange_strong(free, 1)) {
            slot.fd = fd;
            slot.owner = getpid();
            memcpy(slot.name, name.c_str(), name.size() + 1);
            slot.state = 2;
            return true;
        }
    }
    return false;
}

} // namespace

void remove_marks_now()
{
    const pid_t self = getpid();
    for (MarkSlot& slot : mark_slots)
        if (slot.state.load() == 2 && slot.owner == self)
            unlink(slot.name);
}

void use_mark_folder(const std::string& folder)
{
    mark_folder() = folder;
}

void PortClaim::release()
{
    if (mark == -1)
        return;
    forget_mark(static_cast<int>(mark));
    // Gone before the lock drops, so no one is left reading a mark that nobody holds.
    unlink(name.c_str());
    close(static_cast<int>(mark));
    mark = -1;
}

PortClaim claim_port(const std::string& path, PortRole role)
{
    PortClaim claim;
    MarkDevice d;
    if (!mark_device(path, role, d))
        return claim;
    const int dir = open(mark_folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return claim;
    // Marks of this device left behind by holders that are gone (killed, say): cleared where
    // this user may, so that they do not pile up.
    if (DIR* list = fdopendir(dup(dir))) {
        while (const dirent* e = readdir(list)) {
            bool foreign;
            if (strncmp(e->d_name, d.prefix.c_str(), d.prefix.size()) != 0)
                continue;
            const int fd = open_mark(dir, e->d_name, d.node, foreign);
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0)
                unlinkat(dir, e->d_name, 0);
            if (fd >= 0)
                close(fd);
        }
        closedir(list);
    }
    uint64_t random[2];
    if (getrandom(random, sizeof random, 0) != sizeof random) {
        close(dir);
        return claim;
    }
    char part[40];
    snprintf(part, sizeof part, "%016llx%016llx", static_cast<unsigned long long>(random[0]),
             static_cast<unsigned long long>(random[1]));
    // Made and locked out of view, then renamed into it: a reader never meets a mark unlocked.
    const std::string hidden = std::string(".") + MARK_START + part, name = d.prefix + part;
    const int fd = openat(dir, hidden.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        close(dir);
        return claim;
    }
    // Readable by the other front end whatever this one's umask (a service's is 0077), and
    // of the device's group, which tells the other front end that a member made it.
    fchmod(fd, 0644);
    if (fchown(fd, static_cast<uid_t>(-1), d.node.st_gid) != 0) {
        // Not a member: the mark is still believed by root and by this user.
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || renameat(dir, hidden.c_str(), dir, name.c_str()) != 0) {
        unlinkat(dir, hidden.c_str(), 0);
        close(fd);
        close(dir);
        return claim;
    }
    close(dir);
    claim.name = mark_folder() + "/" + name;
    if (!remember_mark(fd, claim.name)) {
        unlink(claim.name.c_str());
        close(fd);
        return claim;
    }
    claim.mark = fd;
    return claim;
}

bool port_claimed(const std::string& path, PortRole role, std::vector<std::string>* ignored)
{
    MarkDevice d;
    if (!mark_device(path, role, d))
        return false;
    const int dir = open(mark_folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    DIR* list = fdopendir(dup(dir));
    bool held = false;
    while (list && !held) {
        const dirent* e = readdir(list);
        if (!e)
            break;
        if (strncmp(e->d_name, d.prefix.c_str(), d.prefix.size()) != 0)
            continue;
        bool foreign;
        const int fd = open_mark(dir, e->d_name, d.node, foreign);
        if (fd < 0) {
            if (foreign && ignored)
                ignored->push_back(device_printable(mark_folder() + "/" + e->d_name, NO_CUT));
            continue;
        }
        held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        close(fd); // drops the shared lock, if it got one
    }
    if (list)
        closedir(list);
    close(dir);
    return held;
}

std::vector<AdapterWithoutPort> serial_adapters_without_port(const std::string& sysroot)
{
    std::vector<AdapterWithoutPort> found;
    if (sysroot.empty())
        return found;
    const std::string bus = sysroot + "/bus/usb/devices";
    for (const std::string& name : folder_names(bus)) {
        char real[PATH_MAX];
        if (name.find(':') == std::string::npos || !realpath((bus + "/" + name).c_str(), real))
            continue; // a device, not one of its interfaces
        const std::string intf = real, device = intf.substr(0, intf.rfind('/'));
        std::string module = serial_chip_module(attribute(device + "/idVendor"), attribute(device + "/idProduct"));
        // The control interface of a modem-class (CDC ACM) device, an Arduino's say.
        if (attribute(intf + "/bInterfaceClass") == "02" && attribute(intf + "/bInterfaceSubClass") == "02")
            module = "cdc_acm";
        if (module.empty() || interface_has_tty(intf))
            continue;
        char driver[PATH_MAX];
        if (!realpath((intf + "/driver").c_str(), driver))
            found.push_back(AdapterWithoutPort{usb_port_device(device), AdapterWithoutPort::NoDriver, module});
        else if (base_name(driver) == "usbfs")
            found.push_back(AdapterWithoutPort{usb_port_device(device), AdapterWithoutPort::HeldThroughUsbfs, module});
        // Any other driver may still be making its port: not ours to judge.
    }
    return found;
}

struct PortEvents::Impl {
    std::function<void()> changed;
    sd_event* event = nullptr;
    sd_device_monitor* monitor = nullptr;
    bool seen = false;
};

namespace {

int on_tty_event(sd_device_monitor*, sd_device*, void* userdata)
{
    static_cast<PortEvents::Impl*>(userdata)->seen = true;
    return 0;
}

} // namespace

PortEvents::PortEvents(std::function<void()> changed) : impl(new Impl{std::move(changed)})
{
    // udev's own monitor (the events it has finished with, its properties set), tty only.
    if (sd_event_new(&impl->event) < 0 || sd_device_monitor_new(&impl->monitor) < 0 ||
        sd_device_monitor_filter_add_match_subsystem_devtype(impl->monitor, "tty", nullptr) < 0 ||
        sd_device_monitor_attach_event(impl->monitor, impl->event) < 0 ||
        sd_device_monitor_start(impl->monitor, on_tty_event, impl) < 0) {
        impl->monitor = sd_device_monitor_unref(impl->monitor);
        impl->event = sd_event_unref(impl->event);
    }
}

PortEvents::~PortEvents()
{
    sd_device_monitor_unref(impl->monitor);
    sd_event_unref(impl->event);
    delete impl;
}

int PortEvents::descriptor() const
{
    return impl->event ? sd_event_get_fd(impl->event) : -1;
}

void PortEvents::take()
{
    if (!impl->event)
        return;
    impl->seen = false;
    while (sd_event_run(impl->event, 0) > 0) {
    }
    if (impl->seen && impl->changed)
        impl->changed();
}

std::string udev_data_folder()
{
    return "/run/udev/data";
}

std::string UdevRecord::property(const std::string& key) const
{
    for (const auto& p : properties)
        if (p.first == key)
            return p.second;
    return "";
}

UdevRecord udev_record(const std::string& name, const std::string& sysroot, const std::string& udev_data)
{
    UdevRecord record;
    // udev files a character device under its numbers: c188:0.
    const std::string numbers = attribute(sysroot + "/class/tty/" + name + "/dev");
    if (udev_data.empty() || name.empty() || name.find('/') != std::string::npos || name[0] == '.' ||
        numbers.find_first_not_of("0123456789:") != std::string::npos || numbers.empty())
        return record;
    std::ifstream in(udev_data + "/c" + numbers);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 2, "E:") == 0) {
            size_t eq = line.find('=');
            // udev copies some of a device's own strings in (ID_MODEL, ID_SERIAL): as data.
            if (eq != std::string::npos)
                record.properties.emplace_back(device_printable(line.substr(2, eq - 2), NO_CUT),
                                               device_printable(line.substr(eq + 1), NO_CUT));
        } else if (line.compare(0, 2, "S:") == 0) {
            record.links.push_back(device_printable(line.substr(2), NO_CUT));
        }
    }
    return record;
}

namespace {

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Does a tty other than `name` have a claim on the device link `link`? Two adapters with the
// same serial number, or with none, both ask udev for one by-id name; the last plugged in gets it.
bool link_claimed_by_another(const std::string& link, const std::string& name, const std::string& sysroot,
                             const std::string& udev_data)
{
    for (const std::string& other : folder_names(sysroot + "/class/tty")) {
        if (other == name || other.compare(0, 3, "tty") != 0)
            continue;
        const UdevRecord r = udev_record(other, sysroot, udev_data);
        if (std::find(r.links.begin(), r.links.end(), link) != r.links.end())
            return true;
    }
    return false;
}

} // namespace

std::string stable_port_name(const std::string& device, const std::string& dev, const std::string& sysroot,
                             const std::string& udev_data)
{
    const std::string name = base_name(port_behind_name(device));
    const UdevRecord mine = udev_record(name, sysroot, udev_data);
    for (const char* kind : {"serial/by-id/", "serial/by-path/"})
        for (const std::string& link : mine.links)
            if (link.compare(0, strlen(kind), kind) == 0 && same_file(dev + "/" + link, device) &&
                !link_claimed_by_another(link, name, sysroot, udev_data))
                return dev + "/" + link;
    return device;
}

std::string port_behind_name(const std::string& name)
{
    if (name.find("/serial/by-id/") == std::string::npos && name.find("/serial/by-path/") == std::string::npos)
        return name;
    char target[PATH_MAX];
    ssize_t n = readlink(name.c_str(), target, sizeof(target) - 1);
    if (n <= 0)
        return name;
    target[n] = '\0';
    std::string to = target;
    if (to[0] != '/')
        to = name.substr(0, name.rfind('/') + 1) + to;
    return std::filesystem::path(to).lexically_normal().string();
}

UtcTime utc_time()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return UtcTime{static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec)};
}

void sleep_until(UtcTime t)
{
    // An absolute timer on the UTC clock, cancelled when the clock is set: a plain
    // clock_nanosleep would sleep on through a step back, however large. Without a timer
    // this returns at once and the caller's own clock reading decides.
    UtcTime now = utc_time();
    if (t.sec < now.sec || (t.sec == now.sec && t.nsec <= now.nsec))
        return; // also keeps a zero time, which would disarm the timer, from waiting for ever
    int fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
    if (fd < 0)
        return;
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(t.sec);
    when.it_value.tv_nsec = t.nsec;
    if (timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) == 0) {
        uint64_t expirations;
        while (read(fd, &expirations, sizeof(expirations)) < 0 && errno == EINTR) {
        }
    }
    close(fd);
}

int processor_count()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

int32_t prompt_lead_ns()
{
    // Without timer slack the timer fires within some tens of microseconds, and the short
    // time slice (make_thread_prompt) lasts 0.1 ms: the watch must end within it.
    return 100000;
}

void make_thread_prompt(int index)
{
    // Timers fire at the moment asked, not up to 50 us later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed) && seen++ == index) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
                break;
            }
        }
    }
    // The scheduler lets a woken thread take a busy processor at once only when its time
    // slice is shorter than the running one's; a thread may shorten its own (Linux 6.12 on;
    // older kernels ignore it). A real-time policy set from outside is kept.
    SchedAttr attr;
    if (get_sched_attr(&attr) && attr.policy == SCHED_OTHER) {
        attr.flags = 0;
        attr.runtime = 100000; // ns: the shortest the kernel takes
        set_sched_attr(attr);
    }
}

void sleep_ms(uint32_t ms)
{
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

ClockHealth clock_health()
{
    timex tx{};
    tx.modes = 0; // read only
    int state = adjtimex(&tx);
    if (state < 0)
        return ClockHealth{ClockHealth::Unknown, 0, 0};
    // The kernel sets STA_UNSYNC until a time service has disciplined the clock, and again
    // once its error bound has grown past 16 s; TIME_ERROR covers that and a failed PPS source.
    bool synchronised = state != TIME_ERROR && !(tx.status & STA_UNSYNC);
    return ClockHealth{synchronised ? ClockHealth::Synchronised : ClockHealth::NotSynchronised,
                       static_cast<int64_t>(tx.esterror), static_cast<int64_t>(tx.maxerror)};
}

bool clock_health_known()
{
    return true;
}

bool clock_trust_available()
{
    return false;
}

bool clock_trusted()
{
    return false;
}

bool set_clock_trusted(bool)
{
    return false;
}

void drop_settings_key_if_empty() {}

} // namespace platform
