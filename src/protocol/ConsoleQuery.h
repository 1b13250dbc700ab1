#pragma once

#include <string>

#include "link/HidLink.h"
#include "link/LinkFault.h"
#include "link/SerialLink.h"

// One reply line to one console command.
struct ConsoleReply {
    bool complete = false;  // the CR came in time
    std::string text;       // the line with its CR (a NUL shown as \x00), or what came before the failure
    LinkFault fault;        // why it is not complete
    std::string bytes;      // the line as it came, NULs as they are
};

// Sends one console command (its CR included) and reads its reply line, as
// the automatic cycle does: one output report over HID, one line over RS232.
// Input left from an earlier exchange is dropped first, so that a late answer
// never passes for this one. Logs nothing: what it learns is the caller's to
// report.
class ConsoleQuery {
public:
    static ConsoleReply OverHid(HidLink& link, const std::string& command);
    static ConsoleReply OverSerial(SerialLink& link, const std::string& command);
    // Only sends it, for a command whose answer nobody waits for; true when
    // it went out.
    static bool Send(HidLink& link, const std::string& command);
    static bool Send(SerialLink& link, const std::string& command);
};
