// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/fake_comport.h"

namespace fakeport {

// One script serves every port function below: a call on the port adds its entry to calls, then
// answers from the fields set beforehand. A test resets it, sets the fields, runs the code under
// test and reads the records. Asking for a path or an error number leaves no entry.
Script script;

void reset()
{
    script = Script{};
}

} // namespace fakeport

namespace comport {

struct Port {};

using fakeport::script;

std::string port_path(const std::string& device)
{
    return device;
}

Handle open_port(const std::string& device, OpenError* why, int* os_error)
{
    // Static, so the handle stays valid after the return. Every successful open gives this same
    // address, so two opens cannot be told apart by handle.
    static Port port;
    script.calls.push_back("open:" + device);
    if (why)
        *why = script.open_ok ? OpenError::Ok : script.open_error;
    if (os_error)
        *os_error = script.open_ok ? 0 : script.os_error;
    return script.open_ok ? &port : INVALID_HANDLE;
}

int last_os_error()
{
    return script.os_error;
}

std::string os_error_text(int code)
{
    return "error " + std::to_string(code);
}

// A read of settings: recorded, and the script's value when the script lets it succeed.
// What a scripted call gives: a failure leaves the script's error number.
Result scripted(bool ok)
{
    return ok ? worked() : failed(script.os_error);
}

template <class T>
Result scripted_get(const char* call, bool ok, const T& reported, T& out)
{
    // Recorded before the outcome is decided, so a failing call shows in calls too; on failure
    // `out` keeps what the caller had in it.
    script.calls.push_back(call);
    if (ok)
        out = reported;
    return scripted(ok);
}

// A write of settings: recorded with what was written, whether or not it succeeds.
template <class T>
Result scripted_set(const char* call, bool ok, std::vector<T>& written, const T& value)
{
    script.calls.push_back(call);
    written.push_back(value);
    return scripted(ok);
}

Result get_state(Handle, DCB& dcb)
{
    return scripted_get("get_state", script.get_state_ok, script.reported, dcb);
}

Result set_state(Handle, const DCB& dcb)
{
    return scripted_set("set_state", script.set_state_ok, script.states_set, dcb);
}

Result get_timeouts(Handle, COMMTIMEOUTS& cto)
{
    return scripted_get("get_timeouts", script.get_timeouts_ok, script.reported_timeouts, cto);
}

Result set_timeouts(Handle, const COMMTIMEOUTS& cto)
{
    return scripted_set("set_timeouts", script.set_timeouts_ok, script.timeouts_set, cto);
}

Result purge(Handle, uint32_t flags)
{
    // The flags are recorded in decimal: 12 gives "purge:12".
    script.calls.push_back("purge:" + std::to_string(flags));
    return worked();
}

bool hung_up(Handle)
{
    script.calls.push_back("hung_up");
    return script.hung_up;
}

Result read(Handle, void* buf, uint32_t n, uint32_t* done)
{
    script.calls.push_back("read:" + std::to_string(n));
    *done = 0;
    // A failed read leaves the count at 0 and the buffer untouched.
    if (!script.read_ok)
        return scripted(false);
    *done = script.read_count < n ? script.read_count : n;
    // With read_count 10 and n 4, four copies of read_byte are delivered. Nothing is used up, so
    // the next read delivers from 10 again; a read_count of 0 is a success with no bytes.
    for (uint32_t i = 0; i < *done; ++i)
        static_cast<char*>(buf)[i] = script.read_byte;
    return worked();
}

Result write(Handle, const void*, uint32_t n, uint32_t* done)
{
    script.calls.push_back("write:" + std::to_string(n));
    *done = 0;
    if (!script.write_ok)
        return scripted(false);
    *done = n;
    return worked();
}

Result close(Handle)
{
    script.calls.push_back("close");
    // The number replaces the script's own, so last_os_error and later failing calls give it too.
    // At 0, the number of an earlier failure survives the close.
    if (script.close_os_error)
        script.os_error = script.close_os_error;
    return worked();
}

} // namespace comport
