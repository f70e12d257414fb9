// Application control: start-up, the one-second tick, connection and "Set Time".
#pragma once

// Reply flag: non-zero once the radio has answered.
extern int bytes_read;
