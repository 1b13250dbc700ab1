#pragma once

#include <string>

#include "link/LinkFault.h"
#include "link/SerialLink.h"

// A console reply over RS232: one line of at most 128 bytes, CR included,
// within 2 seconds (or the whole seconds given).
struct SerialReply {
    bool complete = false;  // the CR came in time
    std::string bytes;      // the line with its CR, or what came before the failure
    std::string text;       // the same as the log shows it (a NUL as \x00)
    LinkFault fault;        // why it is not complete
};

inline constexpr int SERIAL_REPLY_TIMEOUT_SECONDS = 2;

SerialReply ReadSerialReply(SerialLink& link, int timeoutSeconds = SERIAL_REPLY_TIMEOUT_SECONDS);
