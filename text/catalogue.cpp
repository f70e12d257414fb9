// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The entries, in the order of `Text`. Each literal is one N_() or FIXED_() call, and an
// entry with placeholders has the comment that tells xgettext so, on the line just before
// its N_() (xgettext takes it from there only), for msgfmt --check to compare a
// translation's placeholders with the English.

#include "text/catalogue.h"

#include "platform/language.h"

namespace {

constexpr Entry CATALOGUE[] = {
    // The fixed wording, as the program has always shown it.
    {Text::MainTitle, true, FIXED_("ZORV SET TIME - V{version}")},
    {Text::FailureTitle, true, FIXED_("ZORV Set Time")},
    {Text::ConnectingNotice, true,
     FIXED_("ZORVSETIME  C O N N E C T I N G \n\n If this window does not disappear in 10 seconds then  E X I T\n\n"
            " If this window reappeared then  E X I T")},
    {Text::ClockFormat, true, FIXED_("   %Y %b %d %H:%M:%S")},
    {Text::SetTimeButton, true, FIXED_("Set Time")},
    {Text::InformationTitle, true, FIXED_("Information")},
    {Text::DismissButton, true, FIXED_("Dismiss")},
    {Text::PortWindowTitle, true, FIXED_("Configure Ports")},
    {Text::SerialPortLabel, true, FIXED_("Serial Port")},
    {Text::CloseButton, true, FIXED_("Close")},
    {Text::ColorsTitle, true, FIXED_("Color Selection")},
    {Text::MainWindowColorButton, true, FIXED_("mainwin")},

    // Why a port cannot be opened. {port} is the port as it was tried.
    /* xgettext:python-brace-format */
    {Text::PortMissing, false, N_("{port} is not there: plug in the radio's USB cable, or choose another port.")},
    {Text::PortBadPath, false,
     /* xgettext:python-brace-format */
     N_("{port} cannot lead to a serial port: the path is too long or its links go round in a loop; check it.")},
    /* xgettext:python-brace-format */
    {Text::PortNotAPort, false, N_("{port} is not a serial port: choose the radio's serial port instead.")},
    /* xgettext:python-brace-format */
    {Text::PortBusy, false, N_("{port} is in use by another program: close that program, then try again.")},
    /* xgettext:python-brace-format */
    {Text::PortBusyHolder, false, N_("{port} is in use by {holders}: close that program, then try again.")},
    /* xgettext:python-brace-format */
    {Text::PortBusyHolders, false, N_("{port} is in use by {holders}: close those programs, then try again.")},
    {Text::PortFailed, false,
     /* xgettext:python-brace-format */
     N_("{port} could not be opened: unplug the radio's USB cable, plug it back in and try again.")},
    {Text::PortFailedBecause, false,
     /* xgettext:python-brace-format */
     N_("{port} could not be opened ({reason}): unplug the radio's USB cable, plug it back in and try again.")},
    {Text::HeldByWindow, false,
     /* xgettext:python-brace-format */
     N_("{port} is held by zorvsetime's window: press \"Set Time\" there, or close it and try again.")},
    {Text::HeldBySetTime, false,
     /* xgettext:python-brace-format */
     N_("{port} is held by zorvsetime setting the radio's clock (the plug-in set, or zorvsetime --set-time): it "
        "lets go within a few seconds.")},
    // A program that holds a port: "minicom (process 17)".
    /* xgettext:python-brace-format */
    {Text::Holder, false, N_("{name} (process {pid})")},
    // The last two items of a list, and an item before them.
    /* xgettext:python-brace-format */
    {Text::ListAnd, false, N_("{list} and {item}")},
    /* xgettext:python-brace-format */
    {Text::ListComma, false, N_("{list}, {item}")},

    // Why a session could not set the radio. {answer_time} is a span of seconds; {late_ms}
    // and {tries} are numbers.
    {Text::CauseNoPort, false, N_("no port is chosen for the radio: pick its port in the port window.")},
    /* xgettext:python-brace-format */
    {Text::CauseUnwritable, false, N_("could not write to {port}: check the radio's USB cable, then try again.")},
    // {reason} is the system's own words ("Input/output error").
    {Text::CauseUnwritableBecause, false,
     /* xgettext:python-brace-format */
     N_("could not write to {port} ({reason}): check the radio's USB cable, then try again.")},
    {Text::CauseSilent, false,
     /* xgettext:python-brace-format */
     N_("the radio did not answer on {port} within {answer_time}: check that it is switched on and that the USB "
        "cable carries data.")},
    /* xgettext:python-brace-format */
    {Text::CausePortGone, false, N_("{port} went away: check the radio's USB cable, then try again.")},
    /* xgettext:python-brace-format */
    {Text::CausePortGoneBecause, false, N_("{port} went away ({reason}): check the radio's USB cable, then try again.")},
    {Text::CauseTooBusy, false,
     /* xgettext:python-brace-format */
     N_("this computer was too busy to send the time within {late_ms} ms of a second's start, {tries} times in a "
        "row: try again when it is less busy.")},

    // Spans of time; {n} is a number ("2.5").
    /* xgettext:python-brace-format */
    {Text::Second, false, N_("{n} second")},
    /* xgettext:python-brace-format */
    {Text::Seconds, false, N_("{n} seconds")},
    /* xgettext:python-brace-format */
    {Text::Minute, false, N_("{n} minute")},
    /* xgettext:python-brace-format */
    {Text::Minutes, false, N_("{n} minutes")},
    /* xgettext:python-brace-format */
    {Text::Hour, false, N_("{n} hour")},
    /* xgettext:python-brace-format */
    {Text::Hours, false, N_("{n} hours")},
    /* xgettext:python-brace-format */
    {Text::Day, false, N_("{n} day")},
    /* xgettext:python-brace-format */
    {Text::Days, false, N_("{n} days")},

    // The system clock's state. {error_ms} is a number of milliseconds, {ago} a span of
    // time, {source} the time service's source (a server's name).
    /* xgettext:python-brace-format */
    {Text::ClockSynchronised, false, N_("System clock synchronised, estimated error {error_ms} ms")},
    {Text::ClockSynchronisedSource, false,
     /* xgettext:python-brace-format */
     N_("System clock synchronised, estimated error {error_ms} ms; time source {source}")},
    {Text::ClockSynchronisedAgo, false,
     /* xgettext:python-brace-format */
     N_("System clock synchronised, estimated error {error_ms} ms; last synchronised {ago} ago")},
    {Text::ClockSynchronisedAgoFrom, false,
     /* xgettext:python-brace-format */
     N_("System clock synchronised, estimated error {error_ms} ms; last synchronised {ago} ago from {source}")},
    {Text::ClockNotSynchronised, false, N_("System clock NOT synchronised: the radio would copy a wrong time")},
    {Text::ClockNotSynchronisedSource, false,
     /* xgettext:python-brace-format */
     N_("System clock NOT synchronised: the radio would copy a wrong time; time source {source}")},
    {Text::ClockNotSynchronisedAgo, false,
     /* xgettext:python-brace-format */
     N_("System clock NOT synchronised: the radio would copy a wrong time; last synchronised {ago} ago")},
    {Text::ClockNotSynchronisedAgoFrom, false,
     /* xgettext:python-brace-format */
     N_("System clock NOT synchronised: the radio would copy a wrong time; last synchronised {ago} ago from "
        "{source}")},
    {Text::ClockUnknown, false, N_("System clock state unknown")},
    // The time service's call failed (stopped, disabled, or replaced by another time program).
    {Text::ClockUnknownServiceDown, false,
     N_("System clock state unknown: the Windows time service is not running, so this program cannot tell whether "
        "the clock is synchronised (another time program may keep it)")},
    {Text::ClockTrusted, false,
     N_("System clock trusted, as chosen with zorvsetime --trust-clock on, though the Windows time service says it "
        "is not synchronised")},
    {Text::UnsynchronisedRefusal, false,
     N_("the system clock is not synchronised, so the radio would copy a wrong time: wait until it is, or give "
        "--force to set the radio anyway.")},
    {Text::UnsynchronisedServiceRefusal, false,
     N_("the Windows time service says this computer's clock is not synchronised, so the radio would copy a wrong "
        "time: if another program keeps the clock (Meinberg NTP, a GPS time program), give --force to set the radio "
        "anyway, or trust this computer's clock from now on with zorvsetime --trust-clock on; otherwise wait until "
        "the service has synchronised it.")},
    // {source} is the time source the service names ("Local CMOS Clock", "time.windows.com,0x9").
    {Text::UnsynchronisedServiceRefusalSource, false,
     /* xgettext:python-brace-format */
     N_("the Windows time service says this computer's clock is not synchronised (its time source: {source}), so "
        "the radio would copy a wrong time: if another program keeps the clock (Meinberg NTP, a GPS time program), "
        "give --force to set the radio anyway, or trust this computer's clock from now on with zorvsetime "
        "--trust-clock on; otherwise wait until the service has synchronised it.")},
    // {clock} is one of the clock's states above.
    /* xgettext:python-brace-format */
    {Text::ForcedClock, false, N_("{clock}; setting the radio all the same, as --force asks")},

    // A USB serial adapter without a port. {adapter} is what the system calls it.
    {Text::AdapterHeldThroughUsbfs, false,
     /* xgettext:python-brace-format */
     N_("{adapter} is plugged in but has no serial port: a program holds it through usbfs, most often the braille "
        "service brltty (Ubuntu 22.04's takes CH340 adapters); remove it with sudo apt remove brltty, or stop it "
        "with sudo systemctl mask brltty-udev.service brltty.service, then plug the radio in again.")},
    {Text::AdapterDriverMissing, false,
     /* xgettext:python-brace-format */
     N_("{adapter} is plugged in but has no serial port: its driver is missing; install it in Device Manager (it "
        "is listed under Other devices with a warning sign), then plug the radio in again.")},
    {Text::AdapterNoDriver, false,
     /* xgettext:python-brace-format */
     N_("{adapter} is plugged in but has no serial port: no driver is bound to it; load one with sudo modprobe "
        "{module}, then plug the radio in again.")},

    // The port window's line.
    {Text::NoPortsFound, false, N_("No serial ports found. Is the radio plugged in and switched on?")},
    {Text::PickPort, false, N_("Pick the radio's port from the list.")},
    // The port chosen and what the system says of its device.
    /* xgettext:python-brace-format */
    {Text::PortDescribed, false, N_("{port}: {description}")},
    /* xgettext:python-brace-format */
    {Text::Connected, false, N_("Connected to {port}")},

    // The data folder and the settings file.
    {Text::NoDataFolder, false,
     /* xgettext:python-brace-format */
     N_("there is no folder {folder} for the settings in your home folder, and none could be made: check that "
        "your home folder exists and that you may write to it.")},
    {Text::SettingsSetAside, false,
     /* xgettext:python-brace-format */
     N_("the settings file was damaged, so it is kept as {kept_as} and no port is chosen: pick the radio's port "
        "from the list.")},
    {Text::DataFolderNotAFolder, false,
     /* xgettext:python-brace-format */
     N_("{path} is a plain file, not a folder, so the settings cannot be kept in it: move or rename that file, "
        "then start zorvsetime again.")},
    {Text::SettingsNotSaved, false,
     /* xgettext:python-brace-format */
     N_("the settings could not be saved in {folder}: check that you may write there; the chosen port will not "
        "be remembered.")},

    // The radio's clock set. {time} is the UTC time sent ("2026-12-18 01:02:03").
    /* xgettext:python-brace-format */
    {Text::RadioClockSet, false, N_("Radio clock set to {time} UTC")},
    {Text::RadioClockSetWhen, false,
     /* xgettext:python-brace-format */
     N_("Radio clock set to {time} UTC; the command was written {ms} ms after that second began")},
    {Text::RadioClockSetUnsynchronised, false,
     /* xgettext:python-brace-format */
     N_("Radio clock set to {time} UTC, but this computer's clock is not synchronised: the radio may have copied "
        "a wrong time; set it again once a time service has synchronised this clock.")},
    {Text::UnconfirmedSet, false,
     /* xgettext:python-brace-format */
     N_("the clock command was sent, but the radio did not answer on {port} within {answer_time}, so its clock "
        "may not be set: check that it is switched on and that the USB cable carries data.")},
    // Added to the tooltip's line about the port: {time} is "21:04:07".
    /* xgettext:python-brace-format */
    {Text::LastSet, false, N_("{connection}, last set {time} UTC")},
    {Text::SetByWindow, false,
     /* xgettext:python-brace-format */
     N_("zorvsetime's window holds {port} and sets the radio's clock itself now.")},
    {Text::LeftToWindow, false,
     /* xgettext:python-brace-format */
     N_("zorvsetime's window holds {port} and sets the radio's clock itself when it connects to this adapter: "
        "nothing to do here.")},
    {Text::LeftToWindowNothingSent, false,
     /* xgettext:python-brace-format */
     N_("zorvsetime's window holds {port} and sets the radio's clock itself when it connects to this adapter: "
        "nothing was sent from here.")},
    {Text::ForeignMark, false,
     /* xgettext:python-brace-format */
     N_("a mark at {path} is not this program's: ignored.")},
    {Text::WaitedOwnRight, false, N_("waited for the second at real-time priority (own right)")},
    {Text::WaitedRealtimeKit, false, N_("waited for the second at real-time priority (granted by RealtimeKit)")},
    {Text::WaitedTimeCritical, false, N_("waited for the second at time-critical priority")},
    {Text::WaitedNormal, false, N_("waited for the second at normal priority")},
    // {reason}: why it had no higher one.
    /* xgettext:python-brace-format */
    {Text::WaitedNormalBecause, false, N_("waited for the second at normal priority: {reason}")},

    // The window's session, for the clock's tooltip.
    {Text::NoPortChosen, false, N_("No port chosen for the radio")},
    /* xgettext:python-brace-format */
    {Text::PortNotOpened, false, N_("Port {port}: could not be opened")},
    /* xgettext:python-brace-format */
    {Text::PortWaiting, false, N_("Port {port}: waiting for the radio's answer")},
    /* xgettext:python-brace-format */
    {Text::PortAnswered, false, N_("Port {port}: the radio answered")},
    /* xgettext:python-brace-format */
    {Text::PortSilent, false, N_("Port {port}: the radio did not answer")},
    /* xgettext:python-brace-format */
    {Text::PortUnwritable, false, N_("Port {port}: could not be written to")},
    /* xgettext:python-brace-format */
    {Text::PortWentAway, false, N_("Port {port}: went away")},

    {Text::NoDisplay, false,
     N_("there is no display to open the window on: to set the radio's clock without one, use zorvsetime "
        "--set-time (zorvsetime --help lists the options).")},


    // The command line's usage: option names ({option}, {set_time}...) are filled in as they are,
    // and so is {port_word}, what follows --port: PATH, or COMn on Windows.
    /* xgettext:python-brace-format */
    {Text::OptionNeedsPath, false, N_("option '{option}' needs a PATH")},
    /* xgettext:python-brace-format */
    {Text::OptionNeedsComPort, false, N_("option '{option}' needs a COM port's name (COMn)")},
    /* xgettext:python-brace-format */
    {Text::OptionNeedsOnOff, false, N_("option '{option}' needs on or off")},
    /* xgettext:python-brace-format */
    {Text::OptionNeedsOnOffStatus, false, N_("option '{option}' needs on, off or status")},
    /* xgettext:python-brace-format */
    {Text::OptionNeedsMinutes, false, N_("option '{option}' needs MINUTES")},
    /* xgettext:python-brace-format */
    {Text::OptionNeedsUsbIdentity, false, N_("option '{option}' needs VID:PID:SERIAL")},
    /* xgettext:python-brace-format */
    {Text::AutoSetTakes, false, N_("option '{option}' takes on, off or status, not '{value}'")},
    /* xgettext:python-brace-format */
    {Text::TrustClockTakes, false, N_("option '{option}' takes on or off, not '{value}'")},
    /* xgettext:python-brace-format */
    {Text::EveryTakes, false, N_("option '{option}' takes a number of minutes from 1 to {max}")},
    /* xgettext:python-brace-format */
    {Text::UnknownOption, false, N_("unknown option '{word}'")},
    /* xgettext:python-brace-format */
    {Text::UnknownOptionMeant, false, N_("unknown option '{word}'; did you mean '{meant}'?")},
    /* xgettext:python-brace-format */
    {Text::UnexpectedArgument, false, N_("unexpected argument '{word}'")},
    /* xgettext:python-brace-format */
    {Text::UnexpectedArgumentMeant, false, N_("unexpected argument '{word}'; did you mean '{meant}'?")},
    /* xgettext:python-brace-format */
    {Text::GiveOneOf, false, N_("give one of {set_time}, {list_ports} and {auto_set}")},
    /* xgettext:python-brace-format */
    {Text::GiveOneOfOrTrustClock, false, N_("give one of {set_time}, {list_ports}, {auto_set} and {trust_clock}")},
    {Text::TrustClockIsForWindows, false,
     /* xgettext:python-brace-format */
     N_("{trust_clock} is for Windows, whose time service may not know of the program that keeps the clock; here the "
        "system itself says whether it is synchronised")},
    /* xgettext:python-brace-format */
    {Text::TrustClockAlone, false, N_("{trust_clock} takes no other option")},
    /* xgettext:python-brace-format */
    {Text::UsbGoesWithWatch, false, N_("{usb} goes with {watch}")},
    /* xgettext:python-brace-format */
    {Text::WatchNeedsPort, false, N_("{watch} needs {port} COMn, and no {force}")},
    /* xgettext:python-brace-format */
    {Text::EveryGoesWithAutoSetOn, false, N_("{every} goes with {auto_set} on")},
    /* xgettext:python-brace-format */
    {Text::DoesNotGoWithAutoSet, false, N_("{option} does not go with {auto_set} {value}")},
    /* xgettext:python-brace-format */
    {Text::AutoSetOnNeedsPort, false, N_("{auto_set} on needs {port} {port_word} here")},
    /* xgettext:python-brace-format */
    {Text::PortAndForceGoWithSetTime, false, N_("{port} and {force} go with {set_time}")},
    /* xgettext:python-brace-format */
    {Text::NothingToDo, false, N_("nothing to do: give {set_time}, {list_ports} or {auto_set}")},
    /* xgettext:python-brace-format */
    {Text::SetTimeNeedsPort, false, N_("{set_time} needs {port} {port_word} here")},
    // {why} is one of the sentences above.
    /* xgettext:python-brace-format */
    {Text::UsageError, false, N_("{why} (zorvsetime {help} lists the options)")},
    // {variable} is the environment variable (HOME).
    {Text::NoHomeVariable, false,
     /* xgettext:python-brace-format */
     N_("{variable} is not set, so no saved port can be read: name the port with {port} {port_word}.")},
    {Text::HomeUnreadable, false,
     /* xgettext:python-brace-format */
     N_("the home folder {folder} cannot be read, so no saved port can be read: name the port with {port} "
        "{port_word}.")},
    {Text::SettingsDamaged, false,
     /* xgettext:python-brace-format */
     N_("the settings file {file} is damaged: name the port with {port} {port_word}, or start the window once to set "
        "the file aside.")},
    {Text::NoSavedPort, false,
     /* xgettext:python-brace-format */
     N_("no radio port is saved: name it with {port} {port_word} (zorvsetime {list_ports} lists them).")},
    // {failure} is a sentence about the port, without its full stop.
    {Text::BareNameLookedFor, false,
     /* xgettext:python-brace-format */
     N_("{failure} (a name without a folder is looked for in {folder}: give ./{name} for the one in this folder).")},
    {Text::NoneOfThePortsOpen, false, N_("none of the serial ports found can be opened now: the lines above say why.")},
    {Text::NoPortCanBeOpened, false, N_("no serial port can be opened now: plug in the radio's USB cable.")},
    {Text::TrustClockOn, false,
     N_("This computer's clock is trusted from now on: zorvsetime sets the radio even when the Windows time service "
        "says the clock is not synchronised (zorvsetime --trust-clock off undoes it).")},
    {Text::TrustClockOff, false,
     N_("zorvsetime heeds the Windows time service again: it sets the radio only while the service does not say "
        "that the clock is not synchronised.")},
    {Text::TrustClockNotWritten, false,
     N_("the setting could not be written to HKCU\\Software\\zorvsetime: check that you may change your own "
        "settings, then try again.")},
    {Text::VersionLine, true, FIXED_("zorvsetime {version}")},


    // The command line's --help. A line break in a text starts an indented line of the help.
    {Text::HelpUsage, false,
     N_("Usage: zorvsetime [OPTION]...\nSets a uBITX transceiver's clock from this computer's UTC clock.\n")},
    {Text::HelpWithoutOptions, false, N_("Without options it opens its window.\n")},
    {Text::HelpExitStatus, false,
     N_("Exit status: 0 when the radio answered and the clock command was written;\n1 when not, with the reason on "
        "standard error; 2 for a usage error; 3 when\nzorvsetime's window holds the port and sets the radio itself "
        "(nothing was sent).\n")},
    {Text::HelpSetTime, false, N_("set the radio's clock at the start of the next UTC second")},
    {Text::HelpSetTimeRefused, false,
     N_("set the radio's clock at the start of the next UTC second;\nrefused while the system clock is not synchronised")},
    {Text::HelpPortSaved, false, N_("the radio's serial port (default: the port the window saved)")},
    /* xgettext:python-brace-format */
    {Text::HelpPortNeeded, false, N_("the radio's serial port (needed with {set_time})")},
    {Text::HelpForce, false, N_("set the radio's clock even if the system clock is not synchronised")},
    {Text::HelpForceNothing, false,
     N_("accepted, and changes nothing: this system does not say whether\nits clock is synchronised")},
    {Text::HelpListPorts, false, N_("list the serial ports that can be opened now, and their devices")},
    {Text::HelpTrustClockOn, false,
     N_("for this user, from now on: set the radio even when the Windows time\nservice says the clock is not "
        "synchronised (another time program,\nsuch as Meinberg NTP or a GPS time program, keeps it)")},
    {Text::HelpTrustClockOff, false, N_("heed the Windows time service again")},
    // The port an --auto-set line is for.
    /* xgettext:python-brace-format */
    {Text::HelpPortPath, false, N_("{port} {port_word}")},
    /* xgettext:python-brace-format */
    {Text::HelpPortPathOrSaved, false, N_("{port} {port_word} (or the saved port)")},
    // {port_path} is one of the two above.
    {Text::HelpWatcherOn, false,
     /* xgettext:python-brace-format */
     N_("set the radio whenever its USB adapter is plugged in, for this user\n(no administrator needed): a watcher "
        "started at log-on, for the\nadapter behind {port_path},\nand the radio set now (with {force} even "
        "if the clock is not synchronised)")},
    {Text::HelpWatcherOff, false, N_("remove the watcher's registration and end it")},
    {Text::HelpWatcherStatus, false,
     N_("say what is registered, whether the watcher runs and when it last\nset the radio")},
    {Text::HelpRuleOn, false,
     /* xgettext:python-brace-format */
     N_("(as root) set the radio whenever its USB adapter is plugged in:\na udev rule for the adapter behind "
        "{port_path},\nand the radio set now (with {force} even if the clock is not synchronised)")},
    /* xgettext:python-brace-format */
    {Text::HelpRuleOff, false, N_("(as root) remove the rule for the adapter behind {port} PATH, or all")},
    {Text::HelpRuleStatus, false, N_("list the adapters chosen, and whether one is plugged in now")},
    /* xgettext:python-brace-format */
    {Text::HelpEvery, false, N_("with {auto_set} on: set it again that often while it stays plugged in")},
    {Text::HelpWatch, false,
     /* xgettext:python-brace-format */
     N_("the watcher that {auto_set} on registers: with {port} COMn, sets the radio\nwhen it appears")},
    /* xgettext:python-brace-format */
    {Text::HelpUsb, false, N_("with {watch}: the radio's adapter, by its USB identity")},
    {Text::HelpVersion, false, N_("print the version and exit")},
    {Text::HelpHelp, false, N_("print this help and exit")},


    // The command line's --plugged-in.
    {Text::HelpPluggedIn, false,
     /* xgettext:python-brace-format */
     N_("with {set_time}: the plug-in set's own run (its service gives it): a port\nthat zorvsetime's window holds is "
        "left to the window, status 0")},
    /* xgettext:python-brace-format */
    {Text::PluggedInGoesWithSetTime, false, N_("{plugged_in} goes with {set_time}")},

    // The window's menu and what its items say. {item} is a menu item's own words.
    // An ellipsis: it opens a window.
    {Text::MenuChoosePort, false, N_("Choose port…")},
    {Text::MenuAutoSet, false, N_("Set the radio whenever it is plugged in")},
    {Text::MenuAbout, false, N_("About ZORV Set Time")},
    {Text::AboutTitle, false, N_("About ZORV Set Time")},
    // {settings} and {readme} are files' paths.
    {Text::AboutText, false,
     /* xgettext:python-brace-format */
     N_("ZORV Set Time {version}\nSets a uBITX radio's clock from this computer's UTC clock.\n\nLicence: GNU General "
        "Public License, version 3 or later (GPL-3.0-or-later).\nSettings: {settings}\nREADME: {readme}\n")},
    /* xgettext:python-brace-format */
    {Text::AutoSetStillWaiting, false, N_("The last change of \"{item}\" is still waiting for an answer.")},
    {Text::ChoosePortFirst, false,
     /* xgettext:python-brace-format */
     N_("Choose the radio's port first ({item} in this menu): the radio is set whenever the adapter behind it is "
        "plugged in.")},
    {Text::SettingUpAutoSet, false,
     /* xgettext:python-brace-format */
     N_("Setting up the radio's setting whenever it is plugged in, for {port}: the system may ask for an "
        "administrator's password.")},
    {Text::TakingAwayAutoSet, false,
     /* xgettext:python-brace-format */
     N_("Taking away the radio's setting whenever it is plugged in, for {port}: the system may ask for an "
        "administrator's password.")},
    // {why} is one of the sentences below, {command} the sudo command to run.
    /* xgettext:python-brace-format */
    {Text::SudoInstead, false, N_("{why}: run {command} in a terminal instead.")},
    {Text::NoPkexec, false, N_("pkexec is not installed, so the window cannot ask for an administrator's consent")},
    {Text::NoPolkit, false,
     N_("polkit does not answer here (pkexec: Error getting authority), so the window cannot ask for an "
        "administrator's consent")},
    {Text::NoAuthenticationAgent, false,
     N_("No authentication agent runs in this session to ask for an administrator's password, so nothing was changed")},
    {Text::ConsentRefused, false, N_("The administrator's consent was refused, so nothing was changed")},
    {Text::PasswordDialogDismissed, false, N_("The password dialog was dismissed, so nothing was changed")},
    /* xgettext:python-brace-format */
    {Text::AutoSetEndedWithStatus, false, N_("zorvsetime --auto-set ended with status {status}")},
    {Text::AutoSetNowOn, false, N_("The radio is set whenever it is plugged in.")},
    {Text::AutoSetNowOff, false, N_("The radio is no longer set when it is plugged in.")},


    // The clock's tooltip, a line each.
    // {priority} is one of the "waited for the second" sentences.
    /* xgettext:python-brace-format */
    {Text::TooltipLastPress, false, N_("The last press {priority}")},
    // {key} is the key that opens the port window.
    {Text::TooltipMenuHint, false,
     /* xgettext:python-brace-format */
     N_("Right-click here (or press Shift+F10 or the Menu key) for the menu: the radio's port, setting it whenever it "
        "is plugged in, About; {key} chooses the port at once")},


    // --auto-set on Linux: the udev rule file, udev and systemd.
    // How an adapter is matched, after "matched".
    /* xgettext:python-brace-format */
    {Text::MatchedBySerial, false, N_("by its serial number {serial}")},
    {Text::MatchedByUsbPath, false,
     /* xgettext:python-brace-format */
     N_("by its USB path {path} (it has no serial number of its own: keep it in that socket)")},
    // What is wrong with a file, as a clause that the sentences below end.
    /* xgettext:python-brace-format */
    {Text::FileCannotBeRead, false, N_("{file} cannot be read: {reason}")},
    /* xgettext:python-brace-format */
    {Text::FileNotPlain, false, N_("{file} is not a plain file; it is left as it is")},
    {Text::FileOverAMegabyte, false,
     /* xgettext:python-brace-format */
     N_("{file} is over a megabyte, so not one this program wrote; it is left as it is")},
    /* xgettext:python-brace-format */
    {Text::FileCannotBeWritten, false, N_("{file} cannot be written: {reason}")},
    /* xgettext:python-brace-format */
    {Text::FileCannotBeRemoved, false, N_("{file} cannot be removed: {reason}")},
    /* xgettext:python-brace-format */
    {Text::CommandCouldNotBeRun, false, N_("{command} could not be run")},
    /* xgettext:python-brace-format */
    {Text::CommandFailed, false, N_("{command} failed (exit status {status})")},
    // {said} is the command's own last line.
    /* xgettext:python-brace-format */
    {Text::CommandFailedSaying, false, N_("{command} failed (exit status {status}: {said})")},
    // {problem} is one of the clauses above.
    /* xgettext:python-brace-format */
    {Text::ProblemStop, false, N_("{problem}.")},
    /* xgettext:python-brace-format */
    {Text::ProblemNothingWritten, false, N_("{problem}; nothing was written.")},
    /* xgettext:python-brace-format */
    {Text::ProblemNothingChanged, false, N_("{problem}; nothing was changed.")},
    /* xgettext:python-brace-format */
    {Text::ProblemNothingRemoved, false, N_("{problem}; nothing was removed.")},
    /* xgettext:python-brace-format */
    {Text::ProblemRuleStays, false, N_("{problem}; the rule in {file} stays.")},
    {Text::RuleLineNotOurs, false,
     /* xgettext:python-brace-format */
     N_("line {line} of {file} is not a rule this program wrote (edited by hand?): it is left as it is.")},
    {Text::EveryMinute, false, N_("every minute")},
    /* xgettext:python-brace-format */
    {Text::EveryMinutes, false, N_("every {n} minutes")},
    // {description} is what the system calls the port ("built-in serial port").
    {Text::NotAnAdapterDescribed, false,
     /* xgettext:python-brace-format */
     N_("{port} is a {description}, not a USB serial adapter: setting the radio when it is plugged in works for USB "
        "serial adapters only; set it on this port with zorvsetime --set-time --port {port}.")},
    {Text::NotAnAdapterUnknown, false,
     /* xgettext:python-brace-format */
     N_("{port} is a serial port the system says nothing more of, not a USB serial adapter: setting the radio when it "
        "is plugged in works for USB serial adapters only; set it on this port with zorvsetime --set-time "
        "--port {port}.")},
    {Text::NotAnAdapterNotInTree, false,
     /* xgettext:python-brace-format */
     N_("{port} is a serial port that the system's device tree does not show (no {path}), not a USB serial adapter: "
        "setting the radio when it is plugged in works for USB serial adapters only; set it on this port "
        "with zorvsetime --set-time --port {port}.")},
    /* xgettext:python-brace-format */
    {Text::NoUsbIds, false, N_("{port} has no USB vendor and product ids that a rule can match; nothing was written.")},
    {Text::SerialUnsafeMatchedByPath, false,
     N_("Its serial number holds characters a udev rule must not carry, so it is matched by its USB path.")},
    {Text::CannotMatchNoSerialNoPath, false,
     /* xgettext:python-brace-format */
     N_("{adapter} cannot be matched safely: it has no serial number and udev gives it no USB path; nothing was "
        "written.")},
    {Text::CannotMatchNoSerialBadPath, false,
     /* xgettext:python-brace-format */
     N_("{adapter} cannot be matched safely: it has no serial number and its USB path holds them too; nothing was "
        "written.")},
    {Text::CannotMatchBadSerialNoPath, false,
     /* xgettext:python-brace-format */
     N_("{adapter} cannot be matched safely: its serial number holds characters a udev rule must not carry and udev "
        "gives it no USB path; nothing was written.")},
    {Text::CannotMatchBadSerialBadPath, false,
     /* xgettext:python-brace-format */
     N_("{adapter} cannot be matched safely: its serial number holds characters a udev rule must not carry and its USB "
        "path holds them too; nothing was written.")},
    {Text::AutoSetPortMissing, false,
     /* xgettext:python-brace-format */
     N_("{port} is not there: plug in the radio's USB cable, or name its port with --port PATH (zorvsetime "
        "--list-ports lists them).")},
    {Text::AutoSetNotASerialPort, false,
     /* xgettext:python-brace-format */
     N_("{port} is not a serial port: name the radio's USB adapter with --port PATH (zorvsetime --list-ports lists the "
        "ports).")},
    // Why udev would not act on a rule, as a clause.
    {Text::UdevNotInstalled, false, N_("udev is not installed here (no udevadm)")},
    /* xgettext:python-brace-format */
    {Text::UdevIgnoring, false, N_("udev ignores requests here (udevadm says \"{said}\")")},
    /* xgettext:python-brace-format */
    {Text::UdevNotRunning, false, N_("udev is not running here ({command}: {said})")},
    /* xgettext:python-brace-format */
    {Text::UdevNotRunningStatus, false, N_("udev is not running here ({command}: exit status {status})")},
    // {udev} is one of the clauses above.
    {Text::UdevNotInstalledNothingWritten, false,
     /* xgettext:python-brace-format */
     N_("{udev}, so no plug-in would be seen: run it on the machine the radio is plugged into; nothing was written.")},
    {Text::UdevIgnoringNothingWritten, false,
     /* xgettext:python-brace-format */
     N_("{udev}, as in a chroot or container, where no plug-in is seen: run it on the machine the radio is plugged "
        "into; nothing was written.")},
    {Text::UdevNotRunningNothingWritten, false,
     /* xgettext:python-brace-format */
     N_("{udev}, so no plug-in would be seen: start systemd-udevd, or run it on the machine the radio is plugged into; "
        "nothing was written.")},
    /* xgettext:python-brace-format */
    {Text::NothingElseNeeded, false, N_("Nothing else was needed: {udev}.")},
    // {action} is on or off; {command} the sudo command to run.
    /* xgettext:python-brace-format */
    {Text::NeedRoot, false, N_("--auto-set {action} changes the system's udev rules: run it with sudo ({command}).")},
    {Text::NoAdapterChosenHint, false,
     N_("No adapter is chosen: sudo zorvsetime --auto-set on --port PATH chooses the radio's.")},
    /* xgettext:python-brace-format */
    {Text::AdaptersChosenIn, false, N_("Adapters chosen in {file}:")},
    // {how} is one of the "by its ..." above.
    /* xgettext:python-brace-format */
    {Text::StatusAdapter, false, N_("- USB {vendor}:{model}, matched {how}")},
    {Text::StatusNotPluggedIn, false, N_("not plugged in now")},
    // {ttys} is a list of the one below.
    /* xgettext:python-brace-format */
    {Text::StatusPluggedInAs, false, N_("plugged in now as {ttys}")},
    /* xgettext:python-brace-format */
    {Text::StatusTty, false, N_("{tty} ({description})")},
    // {plugged} is one of the two above, {every} "every minute" or "every 5 minutes".
    /* xgettext:python-brace-format */
    {Text::StatusSetAgain, false, N_("{plugged}; set again {every}")},
    /* xgettext:python-brace-format */
    {Text::OnAdapter, false, N_("Adapter: {adapter}, now {tty}")},
    /* xgettext:python-brace-format */
    {Text::OnMatchedAnySocket, false, N_("Matched {how}, whichever USB socket it is in.")},
    /* xgettext:python-brace-format */
    {Text::OnMatched, false, N_("Matched {how}.")},
    {Text::RuleWritten, false,
     /* xgettext:python-brace-format */
     N_("Rule written to {file}: when this adapter appears, modem managers leave it alone and the radio's clock is set.")},
    /* xgettext:python-brace-format */
    {Text::RuleAlreadyIn, false, N_("Rule already in {file}: nothing changed.")},
    /* xgettext:python-brace-format */
    {Text::SetAgainWhilePlugged, false, N_("While it stays plugged in, the radio is set again {every} ({timer}).")},
    {Text::NotSetNow, false,
     /* xgettext:python-brace-format */
     N_("the radio's clock was not set now: {reason}; the rule in {file} stays, and sets it whenever this adapter is "
        "plugged in.")},
    /* xgettext:python-brace-format */
    {Text::NoRuleFor, false, N_("No rule in {file} is for {adapter}: nothing changed.")},
    /* xgettext:python-brace-format */
    {Text::NoAdapterChosenIn, false, N_("No adapter is chosen in {file}: nothing changed.")},
    {Text::NoAdapterChosen, false, N_("No adapter is chosen: nothing changed.")},
    /* xgettext:python-brace-format */
    {Text::RemovedRule, false, N_("Removed the rule for USB {vendor}:{model}, matched {how}.")},
    /* xgettext:python-brace-format */
    {Text::RemovedFile, false, N_("Removed {file}: no adapter is chosen now.")},
    /* xgettext:python-brace-format */
    {Text::RulesLeftIn, false, N_("Rules left in {file}.")},
    {Text::WatchIsWindows, false,
     N_("--watch is the Windows watcher; here udev and systemd set the radio (zorvsetime --auto-set on).")},
    {Text::WatcherIsForTheInstaller, false,
     N_("--watcher is for the Windows installer: on Linux the plug-in set is a udev rule, and no watcher runs.")},
    {Text::NoPortIsChosen, false, N_("no port is chosen")},


    // Why a wait had no higher priority than normal, as a clause after "normal priority: ".
    {Text::NotRaisedSchedulingUnreadable, false, N_("the thread's scheduling could not be read")},
    // {reason} is the system's own words.
    /* xgettext:python-brace-format */
    {Text::NotRaisedCpuLimit, false, N_("the limit on real-time CPU time could not be set ({reason})")},
    {Text::NotRaisedNoRightNoBus, false,
     /* xgettext:python-brace-format */
     N_("no right of its own ({reason}), and no system bus to ask RealtimeKit ({bus_reason})")},
    {Text::NotRaisedTooLittleTime, false, N_("too little time left before the second to ask RealtimeKit")},
    {Text::NotRaisedWokeTooLate, false, N_("woke too late to ask for it")},
    {Text::NotRaisedKitTimedOut, false, N_("RealtimeKit did not answer in time")},
    {Text::NotRaisedKitNotRunning, false, N_("RealtimeKit is not running")},
    // {reason} is RealtimeKit's own words, or the system's.
    /* xgettext:python-brace-format */
    {Text::NotRaisedKitRefused, false, N_("RealtimeKit refused ({reason})")},
    {Text::NotRaisedKitNoChange, false, N_("RealtimeKit said yes, but the thread's priority did not change")},
    {Text::NotRaisedAskedTwice, false, N_("asked twice")},
    {Text::NotRaisedWindowsRefused, false, N_("Windows refused a time-critical thread priority")},


    // What a user who may not open a port can do, after "Permission denied for {port}: ".
    // {group} is the group that owns the port (dialout).
    {Text::PortDeniedJoinGroup, false,
     /* xgettext:python-brace-format */
     N_("Permission denied for {port}: add your user to the {group} group (sudo adduser $USER {group}), then log in "
        "again.")},
    // Where no group gives access (Windows).
    {Text::PortDeniedAskAdministrator, false,
     /* xgettext:python-brace-format */
     N_("Permission denied for {port}: ask the computer's administrator for access to it.")},


    // --machine-path, the Windows installer's own option, and a build without the window.
    {Text::NoWindowInThisBuild, false,
     /* xgettext:python-brace-format */
     N_("this build has no window; set the radio with zorvsetime --set-time --port {port} (zorvsetime --help lists the "
        "options).")},
    {Text::MachinePathNotHere, false,
     N_("--machine-path is for the Windows installer: on Linux the package puts zorvsetime in /usr/bin.")},
    {Text::MachinePathNoFolder, false, N_("this program cannot tell which folder it is in, so PATH is left as it is.")},
    // {reason} is the system's own words.
    {Text::MachinePathCannotOpen, false,
     /* xgettext:python-brace-format */
     N_("the system's PATH cannot be changed ({reason}): run this from an administrator's prompt, as the installer "
        "does.")},
    {Text::MachinePathNotText, false, N_("the system's PATH is not text in the registry, so it is left as it is.")},
    /* xgettext:python-brace-format */
    {Text::MachinePathCannotRead, false, N_("the system's PATH cannot be read ({reason}), so it is left as it is.")},
    {Text::MachinePathCannotChange, false,
     /* xgettext:python-brace-format */
     N_("the system's PATH cannot be changed ({reason}), so it is left as it is.")},
    /* xgettext:python-brace-format */
    {Text::MachinePathHoldsAlready, false, N_("PATH holds {folder} already")},
    /* xgettext:python-brace-format */
    {Text::MachinePathLacksAlready, false, N_("PATH does not hold {folder} already")},
    /* xgettext:python-brace-format */
    {Text::MachinePathAdded, false, N_("added {folder} to the system's PATH")},
    /* xgettext:python-brace-format */
    {Text::MachinePathRemoved, false, N_("removed {folder} from the system's PATH")},
    // A system error that has no words of its own.
    /* xgettext:python-brace-format */
    {Text::SystemErrorNumber, false, N_("error {code}")},


    // --auto-set on Windows: the watcher for the user. {key} is the registry key the entry is in.
    {Text::WinPortNotCom, false,
     /* xgettext:python-brace-format */
     N_("--auto-set on takes the radio's COM port on Windows, not {port}: name it with --port COM5 (zorvsetime "
        "--list-ports lists them).")},
    {Text::WinProgramMissing, false,
     /* xgettext:python-brace-format */
     N_("the windowed program {program} that the watcher runs as is missing: install zorvsetime again, then try again.")},
    {Text::WinWatcherDidNotEnd, false,
     /* xgettext:python-brace-format */
     N_("the watcher that runs now did not end within {seconds} seconds: end zorvsetime.exe in Task Manager, then try "
        "again.")},
    {Text::WinRunNotWritten, false,
     /* xgettext:python-brace-format */
     N_("the entry could not be written to {key}: check that you may change your own settings, then try again.")},
    /* xgettext:python-brace-format */
    {Text::WinRegistered, false, N_("Registered for this user in {key} (\"zorvsetime\"): {command}")},
    {Text::WinKnownBySerial, false,
     /* xgettext:python-brace-format */
     N_("The radio is known by its adapter's serial number {serial} (USB {vendor}:{product}), whichever COM port it "
        "gets.")},
    /* xgettext:python-brace-format */
    {Text::WinKnownByNameAbsent, false, N_("The radio is known by its port's name {port} (it is not there now).")},
    {Text::WinKnownByName, false,
     /* xgettext:python-brace-format */
     N_("The radio is known by its port's name {port} (its adapter has no serial number of its own: keep it in the "
        "same USB socket).")},
    // {every} is "every minute" or "every 5 minutes".
    /* xgettext:python-brace-format */
    {Text::WinSetAgain, false, N_("While it stays plugged in, the radio is set again {every}.")},
    {Text::WinWatcherNotStarted, false, N_("the watcher could not be started now; it starts at your next log-on.")},
    /* xgettext:python-brace-format */
    {Text::WinPortNotThereNow, false, N_("{port} is not there now: the radio is set as soon as it is plugged in.")},
    // {when} is "2026-12-18 06:02:06 UTC on COM7".
    /* xgettext:python-brace-format */
    {Text::WinWatcherSet, false, N_("The watcher set the radio at {when}.")},
    {Text::WinNotSetNow, false,
     /* xgettext:python-brace-format */
     N_("the radio's clock was not set now: {reason}; the watcher stays, and tries again while the radio is there.")},
    {Text::WinNoWord, false, N_("the watcher gave no word")},
    /* xgettext:python-brace-format */
    {Text::WinEntryNotRemoved, false, N_("the entry in {key} could not be removed: nothing changed.")},
    {Text::WinNoWatcher, false, N_("No watcher is registered for this user: nothing changed.")},
    /* xgettext:python-brace-format */
    {Text::WinRemoved, false, N_("Removed the entry in {key}: {entry}")},
    {Text::WinWatcherEnded, false, N_("The watcher has ended.")},
    {Text::WinWatcherDidNotEndOff, false,
     /* xgettext:python-brace-format */
     N_("the watcher did not end within {seconds} seconds: end zorvsetime.exe in Task Manager.")},
    {Text::WinNoWatcherHint, false,
     N_("No watcher is registered for this user: zorvsetime --auto-set on --port COM5 registers one.")},
    /* xgettext:python-brace-format */
    {Text::WinRegisteredEntry, false, N_("Registered for this user in {key}: {entry}")},
    {Text::WinProgramGone, false,
     /* xgettext:python-brace-format */
     N_("The registered program {program} is no longer there (moved, or removed without its uninstaller), so nothing "
        "runs at log-on: zorvsetime --auto-set off removes the entry, --auto-set on registers this copy.")},
    {Text::WinWatcherRunning, false, N_("The watcher is running now.")},
    {Text::WinNoWatcherRunning, false, N_("No watcher is running.")},
    {Text::WinWatcherNotRunning, false,
     N_("The watcher is not running now: it starts at the next log-on, or at once with zorvsetime --auto-set on.")},
    /* xgettext:python-brace-format */
    {Text::WinLastSet, false, N_("It last set the radio at {when}.")},
    {Text::WinNotSetYet, false, N_("It has not set the radio yet.")},
    /* xgettext:python-brace-format */
    {Text::WinLastTry, false, N_("Its last try: {result}")},
    // {clock} is one of the system clock's states.
    /* xgettext:python-brace-format */
    {Text::ClockLine, false, N_("{clock}.")},


    // A port's description, from what the system says of its device.
    {Text::DeviceBluetooth, false, N_("Bluetooth serial port")},
    {Text::DeviceBuiltIn, false, N_("built-in serial port")},
    {Text::DeviceBoard, false, N_("the board's own serial port")},
    // {alias} is the board's own name for it (serial0).
    /* xgettext:python-brace-format */
    {Text::DeviceBoardAlias, false, N_("the board's own serial port ({alias})")},
    {Text::DeviceBoardBluetooth, false, N_("the board's own serial port (wired to its Bluetooth)")},
    /* xgettext:python-brace-format */
    {Text::DeviceBoardAliasBluetooth, false, N_("the board's own serial port ({alias}, wired to its Bluetooth)")},
    // {name} is the device's own ("USB-SERIAL CH340"), {ids} its USB ids ("1a86:7523").
    /* xgettext:python-brace-format */
    {Text::DeviceUsbNamed, false, N_("{name} ({ids})")},
    /* xgettext:python-brace-format */
    {Text::DeviceUsbUnnamed, false, N_("USB serial adapter {ids}")},
    /* xgettext:python-brace-format */
    {Text::DeviceUsbUnnamedBracketed, false, N_("USB serial adapter ({ids})")},
    // {serial} is the device's serial number.
    /* xgettext:python-brace-format */
    {Text::DeviceUsbIdsSerial, false, N_("{ids}, serial {serial}")},
};

constexpr bool in_order()
{
    for (size_t i = 0; i < sizeof(CATALOGUE) / sizeof(CATALOGUE[0]); ++i)
        if (CATALOGUE[i].id != Text(i))
            return false;
    return sizeof(CATALOGUE) / sizeof(CATALOGUE[0]) == size_t(Text::Count);
}
static_assert(in_order(), "one entry for each Text, in its order");

} // namespace

const Entry& catalogue_entry(Text id)
{
    return CATALOGUE[size_t(id)];
}

const char* label(Text id)
{
    return catalogue_entry(id).english;
}

std::string say(Text id, std::initializer_list<Fill> fills)
{
    // In the user's language, but the fixed wording; the build has checked that a
    // translation has the English placeholders.
    const Entry& entry = catalogue_entry(id);
    const std::string english = entry.fixed ? entry.english : platform::translated(entry.english);
    // One pass over the sentence, so that a fill holding "{port}" is never filled again.
    std::string text;
    size_t from = 0;
    for (size_t open = english.find('{'); open != std::string::npos; open = english.find('{', from)) {
        const size_t close = english.find('}', open);
        if (close == std::string::npos)
            break;
        text.append(english, from, open - from);
        const std::string name = english.substr(open + 1, close - open - 1);
        const Fill* fill = nullptr;
        for (const Fill& f : fills)
            if (name == f.name)
                fill = &f;
        text += fill ? fill->value : english.substr(open, close - open + 1);
        from = close + 1;
    }
    return text + english.substr(from);
}
