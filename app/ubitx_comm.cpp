#include "app/ubitx_comm.h"

#include <FL/Fl.H>

#include <cstdio>
#include <cstring>

#include <dirent.h>

#include "app/ubitx_main.h"
#include "app/ubitx_status.h"
#include "app/ubitx_ui.h"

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

// Can this port be opened now? The same exclusive open as the device's, released at once.
static bool open_serial(const char* path)
{
    Cserial probe;
    return probe.CheckPort(path);
}

// Names under which Linux drivers create serial ports.
static bool serial_port_name(const char* name)
{
    static const char* const prefixes[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "rfcomm"};
    for (const char* p : prefixes)
        if (strncmp(name, p, strlen(p)) == 0)
            return true;
    return false;
}

void init_port_combos(const std::string& dir)
{
    sel_comm_port->clear();
    sel_comm_port->add("NONE");
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (!serial_port_name(e->d_name))
                continue;
            std::string path = dir + "/" + e->d_name;
            if (open_serial(path.c_str()))
                sel_comm_port->add(path.c_str());
        }
        closedir(d);
    }
    sel_comm_port->sort();
}

void init_port_combos()
{
    init_port_combos("/dev");
}
