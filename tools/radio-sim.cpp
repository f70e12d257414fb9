// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// radio-sim: a stand-in for the uBITX transceiver's CAT port, on a pseudo-terminal.
//
// It prints the path of the port end on its first line, then one line per thing the
// radio saw: each "L0000000000" (answered with one byte), each "T" plus ten characters
// (with the UTC second it names and how many milliseconds after the start of that
// second its last byte arrived), and any bytes that form no known command.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "radio/ubitx_comm.h"

namespace {

struct Options {
    bool silent = false;
    long delay_ms = 0;
    long exit_after = 0; // 0: run until killed
    bool json = false;
    std::string link;
    unsigned char reply = 'K';
};

volatile sig_atomic_t stop_requested = 0;

void on_signal(int)
{
    stop_requested = 1;
}

double now_realtime()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double now_monotonic()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Bytes as a JSON string body (or a readable text form, which is the same here).
std::string escaped(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            snprintf(hex, sizeof(hex), "\\u%04x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

class Radio {
public:
    Radio(const Options& o, int fd) : opt(o), master(fd) {}

    // Takes bytes that arrived together at time `at` (realtime seconds).
    void received(const char* data, size_t n, double at)
    {
        pending.append(data, n);
        last_byte = now_monotonic();
        parse(at, false);
    }

    // Called when the line has been quiet for a while: a partial command is junk.
    void idle(double at)
    {
        if (!pending.empty() && now_monotonic() - last_byte >= 0.2)
            parse(at, true);
    }

    // Milliseconds until the next thing to do, or -1 for nothing.
    int next_wait_ms() const
    {
        if (answers.empty() && pending.empty())
            return -1;
        double due = 1e300;
        if (!answers.empty())
            due = answers.front();
        if (!pending.empty())
            due = std::min(due, last_byte + 0.2);
        double wait = due - now_monotonic();
        return wait <= 0 ? 0 : int(wait * 1000) + 1;
    }

    void send_due_answers()
    {
        while (!answers.empty() && answers.front() <= now_monotonic()) {
            answers.pop_front();
            if (write(master, &opt.reply, 1) != 1)
                report_line("{\"event\":\"reply_failed\"}", "REPLY FAILED");
        }
    }

    bool done() const { return opt.exit_after > 0 && commands >= opt.exit_after && answers.empty(); }

private:
    // The radio's two commands, as the radio link sends them.
    const RadioProtocol& protocol = UBITX_PROTOCOL;
    const std::string cat_command = protocol.cat_mode_command;
    const size_t clock_size = protocol.clock_command(0).size();
    const std::string starts = std::string(1, cat_command[0]) + protocol.clock_command(0)[0];

    void parse(double at, bool flush)
    {
        while (!pending.empty()) {
            char first = pending[0];
            if (starts.find(first) == std::string::npos) {
                size_t next = pending.find_first_of(starts);
                unknown(pending.substr(0, next));
                pending.erase(0, next == std::string::npos ? pending.size() : next);
                continue;
            }
            const size_t size = first == cat_command[0] ? cat_command.size() : clock_size;
            if (pending.size() < size) {
                if (flush) {
                    unknown(pending);
                    pending.clear();
                }
                return;
            }
            std::string cmd = pending.substr(0, size);
            if (cmd == cat_command) {
                cat_mode(at);
                pending.erase(0, size);
            } else if (first != cat_command[0] && set_clock(cmd, at)) {
                pending.erase(0, size);
            } else {
                // Not a command after all: report up to the next possible start.
                size_t next = pending.find_first_of(starts, 1);
                unknown(pending.substr(0, next));
                pending.erase(0, next == std::string::npos ? pending.size() : next);
            }
        }
    }

    void cat_mode(double at)
    {
        ++commands;
        bool answer = !opt.silent;
        if (answer)
            answers.push_back(now_monotonic() + double(opt.delay_ms) / 1000.0);
        char json[160], text[160];
        snprintf(json, sizeof(json), "{\"event\":\"cat\",\"bytes\":\"%s\",\"answered\":%s,\"at\":%.6f}",
                 cat_command.c_str(), answer ? "true" : "false", at);
        snprintf(text, sizeof(text), "CAT %s %s", cat_command.c_str(), answer ? "answered" : "not answered");
        report_line(json, text);
    }

    bool set_clock(const std::string& cmd, double at)
    {
        time_t t;
        if (!protocol.read_clock_command(cmd, &t))
            return false;
        const long long seconds = t;
        ++commands;

        tm utc{};
        char when[64] = "?";
        if (gmtime_r(&t, &utc))
            strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S", &utc);
        double offset_ms = (at - double(seconds)) * 1000.0;
        char json[256], text[256];
        snprintf(json, sizeof(json),
                 "{\"event\":\"set_clock\",\"bytes\":\"%s\",\"seconds\":%lld,\"utc\":\"%s\",\"offset_ms\":%.3f,"
                 "\"at\":%.6f}",
                 escaped(cmd).c_str(), seconds, when, offset_ms, at);
        snprintf(text, sizeof(text), "SET %s -> %s UTC, last byte %+.3f ms after that second began", cmd.c_str(),
                 when, offset_ms);
        report_line(json, text);
        return true;
    }

    void unknown(const std::string& bytes)
    {
        std::string json = "{\"event\":\"unknown\",\"bytes\":\"" + escaped(bytes) + "\"}";
        std::string text = "UNKNOWN \"" + escaped(bytes) + "\"";
        report_line(json.c_str(), text.c_str());
    }

    void report_line(const char* json, const char* text)
    {
        printf("%s\n", opt.json ? json : text);
        fflush(stdout);
    }

    const Options& opt;
    int master;
    std::string pending;
    double last_byte = 0;
    std::deque<double> answers; // monotonic times at which to answer
    long commands = 0;
};

void usage(FILE* to)
{
    fprintf(to,
            "usage: radio-sim [--silent] [--delay MS] [--exit-after N] [--json] [--link PATH]\n"
            "  --silent        never answer the CAT-mode command\n"
            "  --delay MS      answer MS milliseconds after the command\n"
            "  --exit-after N  exit after N commands (as if the radio were unplugged)\n"
            "  --json          one JSON object per line after the port path\n"
            "  --link PATH     also make PATH a symbolic link to the port (removed at exit)\n");
}

bool parse_number(const char* text, long& out)
{
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0)
        return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--silent") {
            opt.silent = true;
        } else if (a == "--json") {
            opt.json = true;
        } else if (a == "--delay" && has_value && parse_number(argv[i + 1], opt.delay_ms)) {
            ++i;
        } else if (a == "--exit-after" && has_value && parse_number(argv[i + 1], opt.exit_after)) {
            ++i;
        } else if (a == "--link" && has_value) {
            opt.link = argv[++i];
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else {
            usage(stderr);
            return 2;
        }
    }

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        perror("radio-sim: pseudo-terminal");
        return 1;
    }
    const char* name = ptsname(master);
    if (!name) {
        perror("radio-sim: ptsname");
        return 1;
    }
    std::string port = name;

    // Hold the port end open ourselves, raw, so that the line stays up (and nothing is
    // echoed back) while the program under test opens and closes it.
    int keep = open(port.c_str(), O_RDWR | O_NOCTTY);
    termios raw;
    if (keep < 0 || tcgetattr(keep, &raw) != 0) {
        perror("radio-sim: port end");
        return 1;
    }
    cfmakeraw(&raw);
    cfsetspeed(&raw, UBITX_PROTOCOL.baud); // glibc takes the rate itself as well as its B constant
    tcsetattr(keep, TCSANOW, &raw);

    if (!opt.link.empty()) {
        unlink(opt.link.c_str());
        if (symlink(port.c_str(), opt.link.c_str()) != 0) {
            perror("radio-sim: --link");
            return 1;
        }
    }

    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    printf("%s\n", port.c_str());
    fflush(stdout);

    Radio radio(opt, master);
    char buf[512];
    while (!stop_requested && !radio.done()) {
        pollfd p{master, POLLIN, 0};
        int r = poll(&p, 1, radio.next_wait_ms());
        double at = now_realtime();
        if (r < 0 && errno != EINTR)
            break;
        if (r > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(master, buf, sizeof(buf));
            if (n > 0)
                radio.received(buf, size_t(n), at);
        }
        radio.send_due_answers();
        radio.idle(at);
    }

    if (!opt.link.empty())
        unlink(opt.link.c_str());
    close(keep);
    close(master);
    return 0;
}
