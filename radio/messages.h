// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The sentences the user reads, the same from the window and the command line, and how a
// failure is told: one line, "zorvsetime: " and a sentence saying what happened and what
// to do.
#pragma once

#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/realtime.h"
#include "radio/port_scan.h"
#include "radio/session.h"
#include "serial/comport.h"

void report_failure(std::ostream& err, const std::string& why);

// A failure's reason, written to follow "zorvsetime: ", as a sentence of its own for a
// window: its first letter in capitals.
std::string as_sentence(const std::string& why);
// The command line's output as the window's notice shows it: each line that says something,
// without report_failure's "zorvsetime: " and begun as a sentence, with control characters
// shown as escapes.
std::string output_as_notice(const std::string& output);

// A name from outside (a port path, a file name, an option) as a message can show it on
// one line: control characters are written as C escapes (\n, \t, \x1b, ...).
std::string printable(const std::string& name);

// Why a port cannot be used and what to do about it, as one sentence naming the port;
// "" for OpenError::Ok. The window and the command line say it the same way. With them, the
// system's own words for `os_error` (a failure of no known kind) and the programs that
// hold a busy port.
std::string open_error_text(comport::OpenError why, const std::string& port, int os_error = 0,
                            const std::vector<platform::PortHolder>& holders = {});
// The system clock's state in one line, e.g. "System clock synchronised, estimated error 2 ms".
std::string clock_health_text(const platform::ClockHealth& health);

// A port's description from what the system says of its device: "USB-SERIAL CH340
// (1a86:7523)", "built-in serial port"; "" when it says nothing.
std::string port_description(const platform::PortDevice& device);

// Why a USB serial adapter has no port and what to do about it, as one sentence.
std::string adapter_without_port_text(const platform::AdapterWithoutPort& adapter);

// The port window's explanation, from the scan made at start-up and the latest connection
// attempt (`chosen`, and why the session could not open it): the one problem most likely to
// hide the radio, or else what the system says about the chosen port.
std::string port_window_text(const std::vector<PortFound>& found, const std::string& chosen,
                             const Failure& chosen_failure);

// The data folder, `name` in the user's own folder, is missing and cannot be made: the program
// cannot start.
std::string no_data_folder_text(const std::string& name);
// The settings could not be written into `folder` at close.
std::string settings_not_saved_text(const std::string& folder);
// The settings file was damaged and is kept as `kept_as`: the program starts with no port.
std::string settings_set_aside_text(const std::string& kept_as);
// The data folder's name, in the user's own folder, is taken by something that is no folder.
std::string data_folder_not_a_folder_text(const std::string& path);
// Why a radio session could not set the radio, as one sentence: the same from the window
// and the command line (its row in radio/causes.h). "" for Cause::Ok.
std::string failure_text(const Failure& failure);
// A span of milliseconds as the sentences say it: "1 second", "2 seconds", "2.5 seconds".
std::string seconds_text(uint32_t ms);
// The clock's tooltip's line about the connection, with when the radio was last set (to
// `second`): "..., last set 21:04:07 UTC"; the line alone before (0).
std::string last_set_text(const std::string& connection, time_t second);
// The window's "Set Time" to a radio that did not answer the CAT-mode command it sent again:
// the clock command went out all the same, and the radio's clock may not be set.
std::string unconfirmed_set_text(const std::string& port);
// The window's word for a radio that answered on a port it came back to.
std::string connected_text(const std::string& port);
// A busy port that this program's other front end has: its window (which the command line
// leaves a port it has), or a --set-time run (which the window waits out).
std::string held_by_window_text(const std::string& port);
std::string held_by_set_time_text(const std::string& port);
// What --set-time says when it leaves the radio to the window, which sets it itself.
// --auto-set on from the window, which holds the port: the window sets the radio itself.
std::string set_by_window_text(const std::string& port);
std::string left_to_window_text(const std::string& port);
// An explicit --set-time that finds the window holding the port of a plug-in set adapter:
// the window sets the radio, this run sent nothing (its own exit status says so).
std::string window_sets_it_text(const std::string& port);
// A file named like a mark of this program's that no one who could hold the port made.
std::string foreign_mark_text(const std::string& mark);
// The command line's refusal to copy a clock that is not synchronised, and what it says
// when --force sets the radio all the same.
std::string unsynchronised_refusal_text();
// The same where a time service judged the clock (Windows), which another time program may
// keep instead: the ways on, --force once or the setting that trusts this computer's clock.
std::string unsynchronised_service_refusal_text(const platform::ClockHealth& health);
std::string forced_clock_text(const platform::ClockHealth& health);

// The state of the window's radio session in a few words, for its tooltip: the port chosen
// (`failure` says why there is none open) and what became of the radio's answer.
std::string connection_text(const std::string& port, Answer answer, const Failure& failure);

// "Radio clock set to 2026-12-18 01:02:03 UTC": the radio was sent `second`.
std::string radio_clock_set_text(time_t second);
// The window's answer to "Set Time" when the radio's clock was set to `second`: where the
// system clock is known not to be synchronised, it says so.
std::string clock_set_text(time_t second, const platform::ClockHealth& health);
// The command line's: when the command was written, after the second began.
std::string clock_set_when_text(time_t second, platform::UtcTime written);
// How a wait for the second had its priority, to follow "The last press " in the window's
// tooltip, or as the command line's line: "waited for the second at real-time priority (own
// right)", or at normal priority and why.
std::string priority_text(const platform::PriorityHad& had);
// The window program started where there is no display.
std::string no_display_text();
