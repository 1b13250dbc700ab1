#pragma once

#include <string>

#include "link/LinkFault.h"
#include "link/SerialLink.h"

// A console reply over RS232: one line of at most 128 bytes, CR included,
// within 2 seconds.
struct SerialReply {
    bool complete = false;  // the CR came in time
    std::string text;       // the line with its CR, or what came before the failure
    LinkFault fault;        // why it is not complete
};

SerialReply ReadSerialReply(SerialLink& link);
