// SPDX-FileCopyrightText: 2026 The zorvsetime developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Drives the program's own "Set Time" path, then a naive sender, against a radio on the
// given port; the radio reports when each command arrived. Also times the port scan and
// the CPU each press costs.
#include <FL/Fl.H>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <thread>

#include "app/ubitx_main.h"
#include "app/ubitx_ui.h"
#include "radio/ubitx_comm.h"
#include "settings/ubitx_status.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: bench_set_time PORT PRESSES\n");
        return 2;
    }
    int presses = atoi(argv[2]);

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
    for (int i = 0; i < presses; ++i) {
        double c0 = cpu_ms();
        Set_Time_Button_CB();
        printf("press_cpu_ms %.3f\n", cpu_ms() - c0);
    }

    // The naive way: send the current second whenever the user happens to press.
    printf("phase naive\n");
    fflush(stdout);
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> pause_ms(0, 999);
    for (int i = 0; i < presses; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(rng)));
        Send_RT_Serial_Data_Now(Set_Clock_Command(time(nullptr)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
}
