// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tests' stand-in for the Windows time service's client library (w32time.dll), which
// Wine lacks: put beside the program, it answers W32TimeQueryStatus as ZORV_W32TIME asks:
// synchronised, unsynchronised (leap indicator 3), large-error (20 s of root dispersion),
// failure (a non-zero result), small-size (a record too small for its fields).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <windows.h>

namespace {

// The status record as the W32Time protocol lays it out, up to the fields the program reads.
struct Status {
    uint32_t size;
    uint32_t leap_indicator;
    uint32_t stratum;
    int32_t poll_interval;
    uint32_t reference_id;
    uint64_t last_sync_ticks;
    int64_t root_delay;
    uint64_t root_dispersion;
    int32_t clock_precision;
    wchar_t* source;
    int64_t phase_offset;
    uint32_t more[8]; // the later fields, not read
};

wchar_t source[] = L"time.example.org,0x9";

} // namespace

extern "C" __declspec(dllexport) DWORD WINAPI W32TimeQueryStatus(const wchar_t* server, Status** out)
{
    if (server)
        return ERROR_INVALID_PARAMETER; // the program asks this computer's service
    const char* how = getenv("ZORV_W32TIME");
    const std::string answer = how ? how : "synchronised";
    if (answer == "failure")
        return 1753; // EPT_S_NOT_REGISTERED: the service is not running
    auto* s = new (std::nothrow) Status{};
    if (!s)
        return ERROR_OUTOFMEMORY;
    s->size = answer == "small-size" ? 40 : sizeof(Status);
    s->stratum = 3;
    s->root_dispersion = answer == "large-error" ? 200000000ULL : 123000ULL; // 20 s, 12.3 ms
    s->leap_indicator = answer == "unsynchronised" ? 3 : 0;
    s->last_sync_ticks = (GetTickCount64() - 12 * 60 * 1000) * 10000; // 12 minutes ago
    s->source = source;
    *out = s;
    return 0;
}

extern "C" __declspec(dllexport) void WINAPI W32TimeBufferFree(void* buffer)
{
    delete static_cast<Status*>(buffer);
}
