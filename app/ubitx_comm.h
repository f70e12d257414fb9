// The link to the radio: opens the chosen port, sends commands, polls for the answer.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "serial/serial.h"

constexpr int QUEUE_MAX = 1000;

extern Cserial serial;
extern char Message_Queue[QUEUE_MAX];

// Puts the radio into computer-control (CAT) mode.
extern const char CAT_Mode_Command[];
// Sets the radio's clock to the given second: "T" and the count right-aligned in ten
// characters.
std::string Set_Clock_Command(time_t seconds);

int Init_Serial();
void Close_Serial();
void Clear_Serial_Input_Data();
void Send_RT_Serial_Data_Now(std::string data);
void Send_Serial_Data_Now(std::string data);
void get_message(void*);

// The serial ports in `dir` (the system's own folder of devices, or a test's) that can
// be opened now, sorted as the port list sorts them. Each is probed and released again.
std::vector<std::string> scan_serial_ports(const std::string& dir);
