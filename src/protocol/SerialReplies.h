#pragma once

#include <string>

#include "link/LinkFault.h"
#include "link/SerialLink.h"

// A console reply over RS232: one line of at most 128 bytes, CR included,
// within 2 seconds.
struct SerialReply {
    bool complete = false;  // the CR came in time
    std::string bytes;      // the line with its CR, or what came before the failure
    std::string text;       // the same as the log shows it (a NUL as \x00)
    LinkFault fault;        // why it is not complete
};

SerialReply ReadSerialReply(SerialLink& link);
