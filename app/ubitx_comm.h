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

// A serial port found by a scan: its name, why it cannot be opened now (OpenError::Ok
// when it can), what the system says about the device, and whether it is plugged in (USB,
// Bluetooth) rather than part of the computer.
struct PortFound {
    std::string name;
    comport::OpenError state;
    std::string description;
    bool plugged_in = false;
};
// Every serial port in `dir` (the system's own folder of devices, or a test's), probed
// now and released again, described from the device tree under `sysroot`, sorted as the
// port list sorts them.
std::vector<PortFound> probe_serial_ports(const std::string& dir, const std::string& sysroot);
// The names of the ports in a scan that can be opened, in the scan's order.
std::vector<std::string> usable_ports(const std::vector<PortFound>& found);
// One plain sentence for a user: why `port` cannot be used and what to do about it;
// "" for OpenError::Ok.
std::string port_problem(const std::string& port, comport::OpenError why);
// The port window's explanation, from the scan made at start-up and the latest connection
// attempt (`chosen`, and why it could not be opened): the one problem most likely to hide
// the radio, or else what the system says about the chosen port.
std::string port_window_text(const std::vector<PortFound>& found, const std::string& chosen,
                             comport::OpenError chosen_error);
// The names of the serial ports in `dir` that can be opened now, sorted as the port list
// sorts them.
std::vector<std::string> scan_serial_ports(const std::string& dir);
