// Application control: start-up, the one-second tick, connection and "Set Time".
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Buffer.H>

#include <ctime>
#include <string>

extern Fl_Double_Window* mainwin;
extern Fl_Double_Window* infowin;
extern Fl_Double_Window* colorswin;
extern Fl_Double_Window* commswin;

// The per-user data folder, ending in a slash; holds the preferences file.
extern std::string HomeDir;
extern Fl_Text_Buffer* Information_Text_buffer;

// Connection watchdog, in ticks.
extern int Waiting_for_Response;
// Reply flag: non-zero once the radio has answered the current connection attempt.
extern int bytes_read;

// Seconds since 1970-01-01 00:00:00 UTC; 64 bits, so the clock goes on past 2038.
extern time_t last_time;
extern time_t current_time;
extern struct tm* loctime;
extern char time_set[64];

// The current UTC second, read from the precise clock (the coarse one lags the true
// second boundary by up to a scheduler tick).
time_t utc_now();

void make_windows();
void ubitx_init_colors();
void Process_One_Second_Freq_Update(void*);
void Display_Info(const std::string& text);
void Information_Dismiss_Button_CB();
void open_colors_dialog();
void Exit_Button_CB();
void General_Callback();

void ubitx_init_widgets();
void init_comm_port();
void Place_uBITX_Into_CAT_Mode();
void Set_Time_Button_CB();
void select_serial_comm_port();

// Fills the port list with "NONE" and the serial ports that can be opened now, sorted.
void init_port_combos();
// The same for the serial ports in `dir` (tests point it at their own folder).
void init_port_combos(const std::string& dir);
void open_comms_dialog();
void close_comms_dialog();
