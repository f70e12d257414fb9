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

std::vector<std::string> scan_serial_ports(const std::string& dir)
{
    std::vector<std::string> ports;
    for (const PortFound& p : probe_serial_ports(dir, "")) // no descriptions needed
        if (p.state == comport::OpenError::None)
            ports.push_back(p.name);
    return ports;
}
