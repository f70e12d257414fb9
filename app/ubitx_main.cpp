#include "app/ubitx_main.h"

int bytes_read = 0;
