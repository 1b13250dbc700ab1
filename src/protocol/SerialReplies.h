#pragma once

#include <string>

#include "link/SerialLink.h"

// The console's reply read over RS232: one line of at most 128 bytes, CR
// included, within 2 seconds. True with the line in `line` when it came.
bool ReadSerialReply(SerialLink& link, std::string& line);
