#include "app/ubitx_comm.h"

#include <FL/Fl.H>

#include <algorithm>
#include <cstdio>

#include "app/ubitx_main.h"
#include "app/ubitx_status.h"
#include "platform/platform.h"

Cserial serial;
char Message_Queue[QUEUE_MAX];

const char CAT_Mode_Command[] = "L0000000000";

std::string Set_Clock_Command(time_t seconds)
{
    char text[32];
    snprintf(text, sizeof(text), "T%10lld", static_cast<long long>(seconds));
    return text;
}

int Init_Serial()
{
    // "NONE" lets go of the port: no more commands to it, and other programs may have it.
    if (progstatus.serial_port == "NONE") {
        serial.ClosePort();
        return 1;
    }
    serial.Device(progstatus.serial_port);
    serial.Baud(38400);
    serial.Stopbits(1);
    serial.RTSCTS(false);
    if (serial.OpenPort()) {
        Clear_Serial_Input_Data();
        return 0;
    }
    serial.ClosePort();
    return 1;
}

void Close_Serial()
{
    serial.ClosePort();
}

void Clear_Serial_Input_Data()
{
    serial.FlushBuffer();
}

void Send_RT_Serial_Data_Now(std::string data)
{
    if (!serial.IsOpen())
        return;
    serial.WriteBuffer(data.data(), static_cast<int>(data.size()));
}

void Send_Serial_Data_Now(std::string data)
{
    Send_RT_Serial_Data_Now(std::move(data));
}

void get_message(void*)
{
    if (serial.IsOpen() && bytes_read == 0)
        bytes_read = serial.ReadBuffer(Message_Queue, 1);
    if (bytes_read == 0)
        Fl::repeat_timeout(0.1, get_message);
    else
        Fl::remove_timeout(get_message);
}

// Can this port be opened now, and if not, why? The same exclusive open as the device's,
// released at once.
static comport::OpenError open_serial(const char* path)
{
    comport::OpenError why;
    if (comport::Handle h = comport::open_port(path, &why))
        comport::close(h);
    return why;
}

// The port list's order: ASCII letters folded to lower case.
static bool ascii_nocase_less(const std::string& a, const std::string& b)
{
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return fold(x) < fold(y); });
}

std::vector<PortFound> probe_serial_ports(const std::string& dir, const std::string& sysroot)
{
    std::vector<PortFound> found;
    for (const std::string& name : platform::serial_port_candidates(dir)) {
        // An empty UART slot would only fail the open, or be denied like a real port.
        if (platform::serial_port_absent(name, sysroot))
            found.push_back(PortFound{name, comport::OpenError::Missing, ""});
        else
            found.push_back(PortFound{name, open_serial(name.c_str()), platform::serial_port_description(name, sysroot),
                                      platform::serial_port_plugged_in(name, sysroot)});
    }
    std::sort(found.begin(), found.end(),
              [](const PortFound& a, const PortFound& b) { return ascii_nocase_less(a.name, b.name); });
    return found;
}

std::vector<std::string> usable_ports(const std::vector<PortFound>& found)
{
    std::vector<std::string> ports;
    for (const PortFound& p : found)
        if (p.state == comport::OpenError::Ok)
            ports.push_back(p.name);
    return ports;
}

std::vector<std::string> scan_serial_ports(const std::string& dir)
{
    return usable_ports(probe_serial_ports(dir, "")); // no descriptions needed
}

std::string port_problem(const std::string& port, comport::OpenError why)
{
    using comport::OpenError;
    switch (why) {
    case OpenError::Ok:
        return "";
    case OpenError::Missing:
        return port + " was not found. Is the radio plugged in and switched on?";
    case OpenError::NotAPort:
        return port + " is not a serial port: pick the radio's port from the list.";
    case OpenError::Denied:
        return "Permission denied for " + port + ": " + platform::serial_port_access_advice(port) + ".";
    case OpenError::Busy:
        return port + " is in use by another program: close that program, then start zorvsetime again.";
    case OpenError::Failed:
        break;
    }
    return port + " could not be opened: unplug the radio, plug it in again, then start zorvsetime again.";
}

std::string port_window_text(const std::vector<PortFound>& found, const std::string& chosen,
                             comport::OpenError chosen_error)
{
    using comport::OpenError;
    // A plugged-in device is more likely the radio than a port of the computer.
    auto better = [](const PortFound* have, const PortFound& p) { return !have || (p.plugged_in && !have->plugged_in); };
    bool usable = false;
    const PortFound* mine = nullptr;
    const PortFound* denied = nullptr;
    const PortFound* busy = nullptr;
    for (const PortFound& p : found) {
        usable = usable || p.state == OpenError::Ok;
        if (p.name == chosen)
            mine = &p;
        if (p.state == OpenError::Denied && better(denied, p))
            denied = &p;
        if (p.state == OpenError::Busy && better(busy, p))
            busy = &p;
    }

    bool picked = chosen != "NONE";
    if (picked && chosen_error != OpenError::Ok && chosen_error != OpenError::Missing)
        return port_problem(chosen, chosen_error);
    // A radio that is gone may be back under another name that we may not open.
    bool lost = picked && chosen_error == OpenError::Missing;
    std::string problem = denied ? port_problem(denied->name, OpenError::Denied)
                          : busy ? port_problem(busy->name, OpenError::Busy)
                          : !usable && (lost || !picked) ? "No serial ports found. Is the radio plugged in and switched on?"
                          : lost ? port_problem(chosen, OpenError::Missing)
                          : !picked ? "Pick the radio's port from the list."
                                    : "";
    // The window has room for one message: a problem hides the description.
    if (!problem.empty() || !mine)
        return problem;
    return mine->description.empty() ? "" : chosen + ": " + mine->description;
}
