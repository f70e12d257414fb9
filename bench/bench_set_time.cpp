// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Drives the window's "Set Time" path, then a naive sender, against a radio on the given
// port; the radio reports when each command arrived, and this program when it wrote each
// one and how its wait had its priority. Also times the port scan and the CPU each press
// costs.
#include <FL/Fl.H>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <thread>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "app/window_controller.h"
#include "radio/messages.h"
#include "radio/session.h"
#include "radio/ubitx_comm.h"
#include "settings/ubitx_status.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: bench_set_time PORT PRESSES NAIVE-SENDS\n");
        return 2;
    }
    int presses = atoi(argv[2]);
    int naive = atoi(argv[3]);

    RadioSession session(platform::PortRole::Window);
    WindowController control(session);
    attach_controller(control);
    make_windows();
    auto t0 = std::chrono::steady_clock::now();
    init_port_combos();
    double scan_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    printf("port_scan_ms %.3f ports %d\n", scan_ms, sel_comm_port->lsize() - 1);

    progstatus.serial_port = argv[1];
    if (Init_Serial() != 0) {
        fprintf(stderr, "bench_set_time: cannot open %s\n", argv[1]);
        return 1;
    }

    printf("phase program\n");
    fflush(stdout);
    auto cpu_ms = [] {
        timespec ts;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    };
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> pause_ms(0, 999);
    for (int i = 0; i < presses; ++i) {
        // Pressed at any moment of a second, as a person would.
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(rng)));
        double c0 = cpu_ms();
        // What "Set Time" does (Set_Time_Button_CB), with the result kept for the figures.
        const SetResult set = radio_session().set_clock_at_next_second(utc_now());
        Fl::wait(1.0);
        printf("press_cpu_ms %.3f\n", cpu_ms() - c0);
        if (set.outcome == SetResult::Sent)
            printf("press_written_ms %.3f\n", double(set.written.sec - set.second) * 1e3 + set.written.nsec / 1e6);
        else
            printf("press_not_sent %d\n", int(set.outcome));
        printf("press_priority %s\n", priority_text(set.priority).c_str());
    }

    // The naive way: send the current second whenever the user happens to press.
    printf("phase naive\n");
    const RadioProtocol& protocol = radio_session().protocol();
    radio_session().close();
    Cserial line;
    open_radio_port(line, argv[1], protocol);
    fflush(stdout);
    for (int i = 0; i < naive; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(rng)));
        const std::string command = protocol.clock_command(time(nullptr));
        line.WriteBuffer(command.data(), static_cast<int>(command.size()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
}
