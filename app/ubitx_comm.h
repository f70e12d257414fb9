// The link to the radio: opens the chosen port, sends commands, polls for the answer.
#pragma once

#include <ctime>
#include <string>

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

// Fills the port list with "NONE" and the serial ports present under /dev that can be
// opened now, sorted.
void init_port_combos();
// The same for the serial ports named in `dir` (tests point it at their own folder).
void init_port_combos(const std::string& dir);
