// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tests' stand-in for the Windows time service's client library (w32time.dll), which
// Wine lacks: it answers W32TimeQueryStatus as ZORV_W32TIME asks, with a record laid out and
// filled as the W32Time protocol defines it (W32TIME_STATUS_INFO: LastSyncTicks a FILETIME,
// the 64-bit fields and the pointer at their natural places), so that a program reading a
// field at the wrong place or in the wrong unit gets a wrong answer:
//   synchronised    leap indicator 0, 12.3 ms of root dispersion, synchronised 12 minutes ago
//   unsynchronised  leap indicator 3
//   local-cmos      leap indicator 0, but the service keeps the time from the CMOS clock alone
//   large-error     20 s of root dispersion
//   stepped-back    the last synchronisation 10 minutes ahead of the clock (set back since)
//   never           no synchronisation yet (LastSyncTicks 0)
//   failure, failure-1722   a non-zero result: 1753 (EPT_S_NOT_REGISTERED: the service is
//                   stopped), 1722 (RPC_S_SERVER_UNAVAILABLE)
//   small-size      a record too small for the fields read
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <windows.h>

namespace {

struct Status {
    uint32_t ulSize;
    uint32_t eLeapIndicator;
    uint32_t nStratum;
    int32_t nPollInterval;    // log2 seconds
    uint32_t refidSource;
    uint64_t qwLastSyncTicks; // FILETIME: 100 ns since 1601-01-01 UTC
    int64_t toRootDelay;      // 100 ns
    uint64_t tpRootDispersion; // 100 ns
    int32_t nClockPrecision;  // log2 seconds
    wchar_t* wszSource;
    int64_t toSysPhaseOffset; // 100 ns
    uint32_t later[12];       // the later fields, not read
};
static_assert(sizeof(void*) != 8 || offsetof(Status, qwLastSyncTicks) == 24, "the document's layout");
static_assert(sizeof(void*) != 8 || offsetof(Status, wszSource) == 56, "the document's layout");

wchar_t network_source[] = L"time.example.org,0x9";
wchar_t cmos_source[] = L"Local CMOS Clock";

uint64_t filetime_now()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

const uint64_t MINUTE = 60ULL * 10000000ULL; // in 100 ns

} // namespace

extern "C" __declspec(dllexport) DWORD WINAPI W32TimeQueryStatus(const wchar_t* server, Status** out)
{
    if (server)
        return ERROR_INVALID_PARAMETER; // the program asks this computer's service
    const char* how = getenv("ZORV_W32TIME");
    const std::string answer = how ? how : "synchronised";
    if (answer == "failure")
        return 1753;
    if (answer == "failure-1722")
        return 1722;
    auto* s = new (std::nothrow) Status{};
    if (!s)
        return ERROR_OUTOFMEMORY;
    s->ulSize = answer == "small-size" ? 40 : sizeof(Status);
    s->eLeapIndicator = answer == "unsynchronised" ? 3 : 0;
    s->nStratum = answer == "local-cmos" ? 1 : 3;
    s->nPollInterval = 10;
    s->refidSource = 0x0a00000b;
    s->qwLastSyncTicks = answer == "never"          ? 0
                         : answer == "stepped-back" ? filetime_now() + 10 * MINUTE
                                                    : filetime_now() - 12 * MINUTE;
    // Far past the bound: read in its place, the root dispersion would say "not synchronised".
    s->toRootDelay = 3000000000LL; // 300 s
    s->tpRootDispersion = answer == "large-error" ? 200000000ULL : 123000ULL; // 20 s, 12.3 ms
    s->nClockPrecision = -23;
    s->wszSource = answer == "local-cmos" ? cmos_source : network_source;
    s->toSysPhaseOffset = 16688882; // 1.67 s
    for (uint32_t& word : s->later)
        word = 0xdeadbeef;
    *out = s;
    return 0;
}

extern "C" __declspec(dllexport) void WINAPI W32TimeBufferFree(void* buffer)
{
    delete static_cast<Status*>(buffer);
}
