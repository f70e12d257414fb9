// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the program needs from the operating system besides the serial port itself
// (that is serial/comport.h). One source file per system implements it:
// platform_linux.cpp, platform_win32.cpp; CMake picks the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The environment variable that names the user's own folder ("HOME", "USERPROFILE").
extern const char HOME_VARIABLE[];
// A serial port's name as this system writes it, for examples in the user's sentences.
extern const char EXAMPLE_PORT[];
// What the command line's help and usage messages call a port's name after --port: "PATH",
// "COMn" (a word of the command line's syntax, as an option's name is).
extern const char PORT_WORD[];
// Whether ports are named COMn here (Windows), for the sentences that say what --port takes.
extern const bool COM_PORT_NAMES;

// The folder `name` inside the user's own folder, created when missing. Returns its path
// ending in the folder separator, or "" when it can be neither created nor found.
std::string data_folder(const std::string& name);

// The same folder found without creating or changing anything, for a caller that only
// reads: its path ending in the folder separator (the folder itself may not exist), or ""
// with *why saying what is wrong with the user's own folder.
enum class HomeProblem { Usable, NotSet, Unreadable };
std::string find_data_folder(const std::string& name, HomeProblem* why, std::string* home);

// Keeps libraries that keep settings of their own under the user's own folder (the toolkit
// does, making every folder on the way) out of it, for a program that found that folder
// unusable and is about to end. On Linux HOME then names a path under which nothing can be
// made; a no-op on Windows, where those settings live elsewhere.
void keep_out_of_home();

// Makes sure the standard streams (descriptors 0, 1 and 2) are open, on the null device
// where they were closed, so that no port or file opened later takes one of their numbers
// and receives the program's messages. Call it before anything is opened. A no-op on
// Windows, where a port's handle is never a standard stream's.
void open_standard_streams();

// Where the system keeps its serial devices ("/dev"); "" where ports have no folder.
std::string serial_port_folder();
// The serial ports the system records, unsorted, found without opening any: on Linux the
// ttys of the device tree under `sysroot` that have a device behind them, and the names in
// `folder` that serial-port drivers create (a container's or a test's /dev has only those);
// on Windows the COM ports in HARDWARE\DEVICEMAP\SERIALCOMM. Names that would not show
// as they are (control characters, spaces) are left out. Each name can be handed to the
// serial device as it is.
std::vector<std::string> serial_port_candidates(const std::string& folder, const std::string& sysroot = "");

// What the system says of the device behind a serial port, as fields that a description is
// made of (the catalogue's words: port_description in radio/messages.h).
struct PortDevice {
    enum Kind {
        Unknown,   // the system says nothing of it (a pseudo-terminal, for instance)
        Bluetooth, // a Bluetooth serial port (rfcomm)
        BuiltIn,   // a serial port of the computer itself
        Board,     // a UART that an ARM board's device tree declares: `alias`, `bluetooth`
        Usb,       // a USB device: `name` (its maker and product, "" when it gives none) and ids
        Named,     // only a name the system gives it (Windows: SetupAPI's, without USB ids)
    };
    Kind kind = Unknown;
    std::string name;                    // as the device or the system gives it, made printable
    std::string vendor, product, serial; // Usb: "1a86", "7523", and the serial number shown (Windows)
    bool ids_bracketed = false;          // Usb without a name: Windows shows its ids in brackets
    std::string alias;                   // Board: the device tree's alias for it ("serial0")
    bool bluetooth = false;              // Board: its Bluetooth chip is wired to it
};
// The device behind a serial port, read from the device tree under `sysroot` ("/sys" on
// Linux), never by opening the port: a USB device's maker, product and ids; a board's own
// UART (with its serial0/serial1 alias); a built-in port; Unknown when the system says nothing.
PortDevice serial_port_device(const std::string& device, const std::string& sysroot);
// The USB device that the tty `name` (ttyUSB0) hangs below in the device tree under
// `sysroot`, as it names itself: its vendor and product ids and its serial number ("" when
// it has none). `found` is false when the tty hangs below no USB device (and everywhere on
// systems without such a tree).
struct UsbDevice {
    bool found = false;
    std::string vendor, product, serial;
};
UsbDevice usb_device(const std::string& name, const std::string& sysroot);
// True when the device tree under `sysroot` shows a device that is plugged in, as a radio
// is (USB or Bluetooth), rather than a port of the computer itself.
bool serial_port_plugged_in(const std::string& device, const std::string& sysroot);
// True when the device tree under `sysroot` says that no hardware is behind the name: a
// built-in port with no UART fitted (Linux makes ttyS0 to ttyS31 either way).
bool serial_port_absent(const std::string& device, const std::string& sysroot);
// The system's own device tree for serial_port_device ("/sys"; "" where there is none).
std::string serial_port_sysroot();
// The group a user who may not open `device` would join to open it (Linux: the group that
// owns it, "dialout" where that is root's or tty); "" where no group gives access (Windows:
// a policy of the machine's owner).
std::string serial_port_group(const std::string& device);

// A program that has a device open: its process id and its name, as the system gives them,
// and whether it holds the device's lock (which keeps cooperating programs out).
struct PortHolder {
    int pid;
    std::string name;
    bool locks = false;
};
// The other programs that have the device at `path` open, as far as the system lets this one
// see them (Linux: this user's processes, every process for root, as fuser finds them), in
// order of process id; of those, only the ones holding its lock when any does. None where
// the system does not say (Windows).
std::vector<PortHolder> port_holders(const std::string& path);
// The two front ends of this program that may hold a port: the window, and the command
// line's --set-time (which the plug-in set's service runs). Each marks the port it holds, so
// that the other can tell whom it would be waiting for without opening the port.
enum class PortRole { Window, SetTime };
// The mark of one held port, from claim_port: it goes with the object, or with the process.
class PortClaim {
public:
    PortClaim() = default;
    PortClaim(PortClaim&& other) noexcept : mark(other.mark), name(std::move(other.name)) { other.mark = -1; }
    PortClaim& operator=(PortClaim&& other) noexcept
    {
        if (this != &other) {
            release();
            mark = other.mark;
            name = std::move(other.name);
            other.mark = -1;
        }
        return *this;
    }
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;
    ~PortClaim() { release(); }
    bool held() const { return mark != -1; }

private:
    friend PortClaim claim_port(const std::string& path, PortRole role);
    void release();
    intptr_t mark = -1; // the system's handle of the mark
    std::string name;   // where the mark is, for taking it away
};
// Marks the port at `path` as held by this process in `role`. Linux: a locked file in
// /dev/shm, named after the device node's numbers and a random part (any name for the node
// finds it, and a service with its own /tmp and no network still sees it), given the
// device's group; Windows: a named mutex of the log-on session. A mark that cannot be made
// is none: the other front end then finds the port merely busy, as it would without marks.
PortClaim claim_port(const std::string& path, PortRole role);
// Whether a process of this program in `role` has the port at `path` marked now. Reads
// the marks only: the port itself is never opened, and nothing at a mark's place is opened
// in a way that could block or follow a link. Linux: a mark is believed only from someone
// who could hold the port anyway (root, the device's owner or a member of its group, or
// this user), as a plain file that its holder keeps locked; anything else named like one
// is passed over, and its path added to `ignored` when given.
bool port_claimed(const std::string& path, PortRole role, std::vector<std::string>* ignored = nullptr);
// Takes away every mark this process holds, at once: safe in a signal handler (the
// interrupt handler calls it before the program ends). Nothing to do on Windows, where
// the mutexes go with the process.
void remove_marks_now();
// Tests only: the folder marks are made and looked for in (Linux; /dev/shm otherwise), so
// that two runs on one machine never see each other's.
void use_mark_folder(const std::string& folder);
// Which device node `path` leads to now, as a text that changes when the node is made again
// (an adapter unplugged and plugged in, even within a second); "" when there is none, or
// where the system keeps no such thing (Windows).
std::string device_node_id(const std::string& path);
// Of those, the ones that hold the device's lock, from the system's record of locks alone:
// cheap enough to ask every second. None where the system does not say (Windows).
std::vector<PortHolder> port_lockers(const std::string& path);

// The system's own events for serial devices coming and going: udev's monitor of the tty
// subsystem (Linux), WM_DEVICECHANGE to a hidden window of the program's own (Windows).
// A container, a test's private /dev and Wine send none: callers rescan as well.
class PortEvents {
public:
    // `changed` is called on the thread that runs take() (Linux) or the window system's
    // message loop (Windows: the toolkit's), when a serial device may have come or gone.
    explicit PortEvents(std::function<void()> changed);
    ~PortEvents();
    PortEvents(const PortEvents&) = delete;
    PortEvents& operator=(const PortEvents&) = delete;
    // A descriptor to watch for reading, then call take(); -1 where the events come through
    // the window system's messages, or none can be had.
    int descriptor() const;
    // Reads the events waiting, without blocking.
    void take();

    struct Impl; // each platform file's own

private:
    Impl* impl;
};

// A USB serial adapter that is plugged in but has no serial port, and why.
struct AdapterWithoutPort {
    enum Why {
        HeldThroughUsbfs, // a program claimed its interface (brltty, for one)
        NoDriver,         // no driver is bound to it (Linux: its module is not loaded)
        DriverMissing,    // no driver is installed for it (Windows' Device Manager shows it so)
    };
    PortDevice device; // the USB device, as serial_port_device gives a USB adapter's
    Why why;
    std::string module;      // the kernel module that drives it, where known ("ch341")
};
// The USB serial adapters of the device tree under `sysroot` that have no serial port.
std::vector<AdapterWithoutPort> serial_adapters_without_port(const std::string& sysroot);

// udev's database ("/run/udev/data"; "" where the system has none).
std::string udev_data_folder();
// What udev recorded for the tty `name` (ttyUSB0) of the device tree under `sysroot`, from its
// database under `udev_data`: its properties and the links it made to it (relative to the
// device folder, such as serial/by-id/usb-FTDI_...). Empty when udev keeps no record.
struct UdevRecord {
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::string> links;
    // A property's value, "" when it has none.
    std::string property(const std::string& key) const;
};
UdevRecord udev_record(const std::string& name, const std::string& sysroot, const std::string& udev_data);

// A name for the serial port `device` (in the device folder `dev`, "/dev") that stays the
// same whichever order adapters are plugged in: its serial/by-id/ link when no other port
// present has a claim on the same one, else its serial/by-path/ link, else `device` itself.
std::string stable_port_name(const std::string& device, const std::string& dev, const std::string& sysroot,
                             const std::string& udev_data);
// The port a saved name stands for now: the device a serial/by-id/ or serial/by-path/ link
// points to, or the name itself (a kernel name, or a link that points nowhere).
std::string port_behind_name(const std::string& name);

// A moment on the UTC clock, to the clock's full resolution.
struct UtcTime {
    int64_t sec;  // seconds since 1970-01-01 00:00:00 UTC
    int32_t nsec; // 0 to 999999999
};
// The precise UTC clock, not the coarse one that lags each second by up to a tick.
UtcTime utc_time();

// Blocks the calling thread until the UTC clock reads `t`; returns at once when it already
// has. Someone setting the clock while it waits ends the wait early, so a step back never
// stretches it: callers read the clock again.
void sleep_until(UtcTime t);

// How many processors this program may run on (at least 1).
int processor_count();
// How long before a deadline a prompt thread wakes to watch the clock for the rest: more than
// its timer may be late, less than the scheduler lets it run unbroken.
int32_t prompt_lead_ns();
// For a thread that lives only to meet one deadline: makes it wake and run as promptly as
// the system allows without privileges, on the `index`th processor it may run on. Linux: no
// timer slack, and the shortest time slice, so that its wake-up takes a busy processor at
// once instead of at the next tick. What the system refuses (a service's system-call filter)
// is left as it was. The priority of its last moments is platform/realtime.h's.
void make_thread_prompt(int index);

// Blocks the calling thread for `ms` milliseconds, resuming after signals.
void sleep_ms(uint32_t ms);

// Whether the system clock is worth copying, as the system itself judges it.
struct ClockHealth {
    enum State { Synchronised, NotSynchronised, Unknown };
    State state;
    int64_t estimated_error_us; // the system's estimate of its error; meaningful when Synchronised
    int64_t maximum_error_us;   // and its bound on it
    std::string source = "";    // where the time service last took the time from, where it says
    int64_t since_sync_s = -1;  // seconds since that last successful synchronisation; -1 not said
    bool service_down = false;  // Unknown because the system's time service did not answer
    bool trusted = false;       // Unknown because the user trusts this computer's clock over
                                // the time service's word that it is not synchronised
};
// The largest error bound a synchronised clock may have: past it the clock counts as not
// synchronised (Linux's kernel marks its clock so at the same bound).
constexpr int64_t CLOCK_ERROR_BOUND_US = 16000000;
// Reads the clock's state without changing anything.
ClockHealth clock_health();
// False where clock_health() always says Unknown: this system has no call that tells.
bool clock_health_known();
// The user's setting, chosen once, that this computer's clock is kept well by another time
// program whatever the system's time service says (Windows: HKCU\Software\zorvsetime,
// TrustClock). Where there is no such setting (Linux, whose kernel itself says whether a time
// program keeps the clock), available is false and nothing is stored.
bool clock_trust_available();
bool clock_trusted();
bool set_clock_trusted(bool trusted);
// Removes the program's own settings key (Windows: HKCU\Software\zorvsetime) once it holds
// neither values nor subkeys, so that an uninstall leaves no empty key; nothing elsewhere.
void drop_settings_key_if_empty();

} // namespace platform
