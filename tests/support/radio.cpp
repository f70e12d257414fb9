// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/radio.h"

#include <cstdio>

#include <poll.h>
#include <unistd.h>


namespace testsupport {

namespace {
using Clock = std::chrono::steady_clock;
const std::string CAT_MODE = "L0000000000";
// Eleven bytes, one letter and ten characters: take() cuts the incoming stream into commands by
// this length alone.
const size_t COMMAND_SIZE = CAT_MODE.size();

bool due(int ms, Clock::time_point since)
{
    return ms != PtyRadio::NEVER && Clock::now() - since >= std::chrono::milliseconds(ms);
}
} // namespace

PtyRadio::PtyRadio(Kind kind) : PtyRadio(Script{kind == Answering ? 0 : NEVER}) {}

// The thread starts here, which is sound only because `worker` is declared last: the line, the
// lock and the queues that run() uses are built before it.
PtyRadio::PtyRadio(const Script& script) : script(script), worker([this] { run(); }) {}

PtyRadio::~PtyRadio()
{
    stop();
}

void PtyRadio::run()
{
    const auto start = Clock::now();
    bool hung = false;
    char buf[64];
    while (!stopping) {
        {
            std::lock_guard<std::mutex> hold(lock);
            const bool commanded = !done.empty();
            // The unplug delay runs from the thread's start, the hang-up delay from the arrival of
            // the first complete command.
            if (!hung && (due(script.unplug_ms, start) || (commanded && due(script.hang_up_ms, done[0].steady)))) {
                line.hang_up();
                hung = true;
            }
            // Each answer is due the same delay after its command, so the queue is in time order
            // and the front is the earliest.
            while (!hung && !answers_due.empty() && answers_due.front() <= Clock::now()) {
                if (write(line.master(), "K", 1) != 1)
                    ADD_FAILURE() << "the radio could not answer";
                answers_due.erase(answers_due.begin());
            }
        }
        if (hung) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{line.master(), POLLIN, 0};
        // The short timeout lets the loop notice a stop, a due answer or a due hang-up within
        // about 5 ms, even on a quiet line.
        if (poll(&p, 1, 5) <= 0)
            continue;
        ssize_t n = read(line.master(), buf, sizeof buf);
        if (n > 0)
            take(buf, size_t(n));
    }
}

void PtyRadio::take(const char* bytes, size_t n)
{
    // Both clocks are read before the lock is taken, so that waiting for it cannot make the
    // arrival look later.
    timespec utc;
    clock_gettime(CLOCK_REALTIME, &utc);
    const auto steady = Clock::now();
    std::lock_guard<std::mutex> hold(lock);
    got.append(bytes, n);
    // A read may end inside a command or span several. With 25 bytes in `got`, two commands are
    // cut, at offsets 0 and 11, and the last 3 bytes wait for the next read.
    while (got.size() >= (done.size() + 1) * COMMAND_SIZE) {
        done.push_back({got.substr(done.size() * COMMAND_SIZE, COMMAND_SIZE), utc, steady});
        if (done.back().bytes == CAT_MODE && script.answer_ms != NEVER)
            answers_due.push_back(steady + std::chrono::milliseconds(script.answer_ms));
    }
    arrived.notify_all();
}

std::vector<PtyRadio::Command> PtyRadio::commands(size_t count, double seconds) const
{
    std::unique_lock<std::mutex> hold(lock);
    // On a timeout the caller gets fewer than `count` commands; a count of 0 returns at once.
    arrived.wait_for(hold, std::chrono::duration<double>(seconds), [&] { return done.size() >= count; });
    return done;
}

std::string PtyRadio::stop()
{
    stopping = true;
    // Only the first call joins and drains; a later one, such as the destructor's, just returns
    // the bytes.
    if (worker.joinable()) {
        // The thread must end before the line is drained, or two readers would share the bytes.
        // take() locks for itself, so the lock is taken only after it.
        worker.join();
        // Bytes written just before the stop may still be in the line.
        const std::string rest = line.read_quiet(50);
        take(rest.data(), rest.size());
    }
    std::lock_guard<std::mutex> hold(lock);
    return got;
}

::testing::AssertionResult on_the_second(const PtyRadio::Command& c)
{
    char wanted[32];
    // Second 1700000000 gives "T1700000000"; a shorter number is padded with spaces on the left.
    snprintf(wanted, sizeof wanted, "T%10lld", static_cast<long long>(c.utc.tv_sec));
    if (c.bytes != wanted)
        return ::testing::AssertionFailure() << "\"" << c.bytes << "\" arrived in the second " << wanted + 1;
    return ::testing::AssertionSuccess() << "arrived " << c.utc.tv_nsec / 1e6 << " ms into its second";
}

} // namespace testsupport
