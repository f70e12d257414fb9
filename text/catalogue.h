// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Every sentence the user reads, one named entry each, whole, with named placeholders
// ("{port}") that say() fills in. Code that finds something out gives codes and fields;
// only an entry here makes them words, so a sentence is written, and translated, once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// How an entry's English is marked in catalogue.cpp, for GNU gettext's xgettext
// (--keyword=N_): a sentence to translate; or the program's fixed wording (window titles,
// button labels, the connecting notice, the clock's format), which stays as it is and is
// not extracted.
#define N_(english) english
#define FIXED_(english) english

enum class Text : uint16_t {
    // The fixed wording.
    MainTitle,
    FailureTitle,
    ConnectingNotice,
    ClockFormat,
    SetTimeButton,
    InformationTitle,
    DismissButton,
    PortWindowTitle,
    SerialPortLabel,
    CloseButton,
    ColorsTitle,
    MainWindowColorButton,

    // Why a port cannot be opened.
    PortMissing,
    PortBadPath,
    PortNotAPort,
    PortBusy,
    PortBusyHolder,
    PortBusyHolders,
    PortFailed,
    PortFailedBecause,
    HeldByWindow,
    HeldBySetTime,
    Holder,
    ListAnd,
    ListComma,

    // Why a session could not set the radio (radio/causes.h).
    CauseNoPort,
    CauseUnwritable,
    CauseUnwritableBecause,
    CauseSilent,
    CausePortGone,
    CausePortGoneBecause,
    CauseTooBusy,

    // Spans of time.
    Second,
    Seconds,
    Minute,
    Minutes,
    Hour,
    Hours,
    Day,
    Days,

    // The system clock's state.
    ClockSynchronised,
    ClockSynchronisedSource,
    ClockSynchronisedAgo,
    ClockSynchronisedAgoFrom,
    ClockNotSynchronised,
    ClockNotSynchronisedSource,
    ClockNotSynchronisedAgo,
    ClockNotSynchronisedAgoFrom,
    ClockUnknown,
    ClockUnknownServiceDown,
    ClockTrusted,
    UnsynchronisedRefusal,
    UnsynchronisedServiceRefusal,
    UnsynchronisedServiceRefusalSource,
    ForcedClock,

    // USB serial adapters without a port.
    AdapterHeldThroughUsbfs,
    AdapterDriverMissing,
    AdapterNoDriver,

    // The port window's line.
    NoPortsFound,
    PickPort,
    PortDescribed,
    Connected,

    // The data folder and the settings file.
    NoDataFolder,
    SettingsSetAside,
    DataFolderNotAFolder,
    SettingsNotSaved,

    // The radio's clock set, and how.
    RadioClockSet,
    RadioClockSetWhen,
    RadioClockSetUnsynchronised,
    UnconfirmedSet,
    LastSet,
    SetByWindow,
    LeftToWindow,
    LeftToWindowNothingSent,
    ForeignMark,
    WaitedOwnRight,
    WaitedRealtimeKit,
    WaitedTimeCritical,
    WaitedNormal,
    WaitedNormalBecause,

    // The window's session, for the clock's tooltip.
    NoPortChosen,
    PortNotOpened,
    PortWaiting,
    PortAnswered,
    PortSilent,
    PortUnwritable,
    PortWentAway,

    NoDisplay,

    // The command line's usage: option names ({option}, {set_time}...) are filled in as they are.
    OptionNeedsPath,
    OptionNeedsComPort,
    OptionNeedsOnOff,
    OptionNeedsOnOffStatus,
    OptionNeedsMinutes,
    OptionNeedsUsbIdentity,
    AutoSetTakes,
    TrustClockTakes,
    EveryTakes,
    UnknownOption,
    UnknownOptionMeant,
    UnexpectedArgument,
    UnexpectedArgumentMeant,
    GiveOneOf,
    GiveOneOfOrTrustClock,
    TrustClockIsForWindows,
    TrustClockAlone,
    UsbGoesWithWatch,
    WatchNeedsPort,
    EveryGoesWithAutoSetOn,
    DoesNotGoWithAutoSet,
    AutoSetOnNeedsPort,
    PortAndForceGoWithSetTime,
    NothingToDo,
    SetTimeNeedsPort,
    UsageError,
    NoHomeVariable,
    HomeUnreadable,
    SettingsDamaged,
    NoSavedPort,
    BareNameLookedFor,
    NoneOfThePortsOpen,
    NoPortCanBeOpened,
    TrustClockOn,
    TrustClockOff,
    TrustClockNotWritten,
    VersionLine,

    // The command line's --help. A line break in a text starts an indented line of the help.
    HelpUsage,
    HelpWithoutOptions,
    HelpExitStatus,
    HelpSetTime,
    HelpSetTimeRefused,
    HelpPortSaved,
    HelpPortNeeded,
    HelpForce,
    HelpForceNothing,
    HelpListPorts,
    HelpTrustClockOn,
    HelpTrustClockOff,
    HelpPortPath,
    HelpPortPathOrSaved,
    HelpWatcherOn,
    HelpWatcherOff,
    HelpWatcherStatus,
    HelpRuleOn,
    HelpRuleOff,
    HelpRuleStatus,
    HelpEvery,
    HelpWatch,
    HelpUsb,
    HelpVersion,
    HelpHelp,

    // The command line's --plugged-in.
    HelpPluggedIn,
    PluggedInGoesWithSetTime,

    // The window's menu and what its items say. {item} is a menu item's own words.
    MenuChoosePort,
    MenuAutoSet,
    MenuAbout,
    AboutTitle,
    AboutText,
    AutoSetStillWaiting,
    ChoosePortFirst,
    SettingUpAutoSet,
    TakingAwayAutoSet,
    SudoInstead,
    NoPkexec,
    NoPolkit,
    NoAuthenticationAgent,
    ConsentRefused,
    PasswordDialogDismissed,
    AutoSetEndedWithStatus,
    AutoSetNowOn,
    AutoSetNowOff,

    // The clock's tooltip, a line each.
    TooltipLastPress,
    TooltipMenuHint,

    // --auto-set on Linux: the udev rule file, udev and systemd.
    MatchedBySerial,
    MatchedByUsbPath,
    FileCannotBeRead,
    FileNotPlain,
    FileOverAMegabyte,
    FileCannotBeWritten,
    FileCannotBeRemoved,
    CommandCouldNotBeRun,
    CommandFailed,
    CommandFailedSaying,
    ProblemStop,
    ProblemNothingWritten,
    ProblemNothingChanged,
    ProblemNothingRemoved,
    ProblemRuleStays,
    RuleLineNotOurs,
    EveryMinute,
    EveryMinutes,
    NotAnAdapterDescribed,
    NotAnAdapterUnknown,
    NotAnAdapterNotInTree,
    NoUsbIds,
    SerialUnsafeMatchedByPath,
    CannotMatchNoSerialNoPath,
    CannotMatchNoSerialBadPath,
    CannotMatchBadSerialNoPath,
    CannotMatchBadSerialBadPath,
    AutoSetPortMissing,
    AutoSetNotASerialPort,
    UdevNotInstalled,
    UdevIgnoring,
    UdevNotRunning,
    UdevNotRunningStatus,
    UdevNotInstalledNothingWritten,
    UdevIgnoringNothingWritten,
    UdevNotRunningNothingWritten,
    NothingElseNeeded,
    NeedRoot,
    NoAdapterChosenHint,
    AdaptersChosenIn,
    StatusAdapter,
    StatusNotPluggedIn,
    StatusPluggedInAs,
    StatusTty,
    StatusSetAgain,
    OnAdapter,
    OnMatchedAnySocket,
    OnMatched,
    RuleWritten,
    RuleAlreadyIn,
    SetAgainWhilePlugged,
    NotSetNow,
    NoRuleFor,
    NoAdapterChosenIn,
    NoAdapterChosen,
    RemovedRule,
    RemovedFile,
    RulesLeftIn,
    WatchIsWindows,
    WatcherIsForTheInstaller,
    NoPortIsChosen,

    // Why a wait had no higher priority than normal, as a clause after "normal priority: ".
    NotRaisedSchedulingUnreadable,
    NotRaisedCpuLimit,
    NotRaisedNoRightNoBus,
    NotRaisedTooLittleTime,
    NotRaisedWokeTooLate,
    NotRaisedKitTimedOut,
    NotRaisedKitNotRunning,
    NotRaisedKitRefused,
    NotRaisedKitNoChange,
    NotRaisedAskedTwice,
    NotRaisedWindowsRefused,

    // What a user who may not open a port can do, after "Permission denied for {port}: ".
    PortDeniedJoinGroup,
    PortDeniedAskAdministrator,

    // --machine-path, the Windows installer's own option, and a build without the window.
    NoWindowInThisBuild,
    MachinePathNotHere,
    MachinePathNoFolder,
    MachinePathCannotOpen,
    MachinePathNotText,
    MachinePathCannotRead,
    MachinePathCannotChange,
    MachinePathHoldsAlready,
    MachinePathLacksAlready,
    MachinePathAdded,
    MachinePathRemoved,
    SystemErrorNumber,

    // --auto-set on Windows: the watcher for the user. {key} is the registry key the entry is in.
    WinPortNotCom,
    WinProgramMissing,
    WinWatcherDidNotEnd,
    WinRunNotWritten,
    WinRegistered,
    WinKnownBySerial,
    WinKnownByNameAbsent,
    WinKnownByName,
    WinSetAgain,
    WinWatcherNotStarted,
    WinPortNotThereNow,
    WinWatcherSet,
    WinNotSetNow,
    WinNoWord,
    WinEntryNotRemoved,
    WinNoWatcher,
    WinRemoved,
    WinWatcherEnded,
    WinWatcherDidNotEndOff,
    WinNoWatcherHint,
    WinRegisteredEntry,
    WinProgramGone,
    WinWatcherRunning,
    WinNoWatcherRunning,
    WinWatcherNotRunning,
    WinLastSet,
    WinNotSetYet,
    WinLastTry,
    ClockLine,

    // A port's description, from what the system says of its device.
    DeviceBluetooth,
    DeviceBuiltIn,
    DeviceBoard,
    DeviceBoardAlias,
    DeviceBoardBluetooth,
    DeviceBoardAliasBluetooth,
    DeviceUsbNamed,
    DeviceUsbUnnamed,
    DeviceUsbUnnamedBracketed,
    DeviceUsbIdsSerial,

    Count, // not an entry: how many there are
    NO_TEXT = Count,
};

struct Entry {
    Text id;
    bool fixed;          // the program's fixed wording, never translated
    const char* english; // the sentence, with its placeholders
};

// The entry for `id`.
const Entry& catalogue_entry(Text id);

// A placeholder's name, without its braces, and what stands in for it.
struct Fill {
    const char* name;
    std::string value;
};

// The words of `id`, which has no placeholders, where a widget keeps a pointer to its label
// (a menu item, a window's title): they last as long as the program.
const char* label(Text id);

// The sentence `id` with each "{name}" replaced by its fill. A placeholder without a fill
// stays as it is written, so a mistake shows instead of vanishing.
std::string say(Text id, std::initializer_list<Fill> fills = {});
