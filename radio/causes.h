// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Every way a radio session can fail to set the radio, one row each: its name, what the
// window does about it, and its sentence, the same from the window and the command line.
// A new cause is a row here, and the code that finds it.
#pragma once

#include <cstddef>

#include "text/catalogue.h"

// What the window does about a cause.
enum class CauseKind {
    Nothing,   // nothing to do
    NoSession, // no port is open: a press opens the port window instead of waiting
    NotHeard,  // a port opened, but no radio is heard on it: the port window says why
    AtSecond,  // the press itself found it
};

// Name, kind and sentence: its entry in the catalogue, which failure_text fills in with
// {port} (the port as it was tried), {answer_time} (ANSWER_MS in seconds), {late_ms}
// (ON_THE_SECOND_NS in ms) and {tries} (ON_THE_SECOND_TRIES); NO_TEXT where the sentence
// says more than a row can: why the system refused to open the port (Failure::open). Then
// the sentence that also gives the system's {reason}, where the system gave one.
#define ZORV_CAUSES(ROW)                                               \
    ROW(Ok, Nothing, NO_TEXT, NO_TEXT)                                 \
    ROW(NoPort, NoSession, CauseNoPort, NO_TEXT)                       \
    ROW(CannotOpen, NoSession, NO_TEXT, NO_TEXT)                       \
    ROW(Unwritable, NotHeard, CauseUnwritable, CauseUnwritableBecause) \
    ROW(Silent, NotHeard, CauseSilent, NO_TEXT)                        \
    ROW(PortGone, NotHeard, CausePortGone, CausePortGoneBecause)       \
    ROW(TooBusy, AtSecond, CauseTooBusy, NO_TEXT)

// Ok; NoPort: no port was chosen ("NONE"); CannotOpen: the port could not be opened;
// Unwritable: a command could not be written to it; Silent: the radio did not answer within
// ANSWER_MS of the CAT-mode command; PortGone: the port hung up or failed while the session
// waited for the answer; TooBusy: every try at the second woke too late to send it.
#define ZORV_CAUSE_NAME(name, kind, sentence, because) name,
enum class Cause { ZORV_CAUSES(ZORV_CAUSE_NAME) };
#undef ZORV_CAUSE_NAME

struct CauseRow {
    CauseKind kind;
    Text sentence;
    Text because; // with the system's reason
};

#define ZORV_CAUSE_ROW(name, kind, sentence, because) {CauseKind::kind, Text::sentence, Text::because},
constexpr CauseRow CAUSES[] = {ZORV_CAUSES(ZORV_CAUSE_ROW)};
#undef ZORV_CAUSE_ROW

constexpr const CauseRow& cause_row(Cause c)
{
    return CAUSES[static_cast<size_t>(c)];
}
