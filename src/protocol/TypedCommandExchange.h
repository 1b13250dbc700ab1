#pragma once

#include <string>

#include "base/Event.h"
#include "base/StopFlag.h"
#include "link/HidLink.h"
#include "link/SerialLink.h"

// What a typed command got back.
struct TypedReply {
    bool answered = false;  // a whole line came
    std::string text;       // that line, its CR included
    std::string failure{};  // why none came, when that is known
    bool sent = true;       // the command went out
};

// Whether a reply is the UPS's refusal of the command ("NAK" or "(NAK").
bool IsRefusal(const std::string& reply);

// One typed UPS command and its reply line, over HID or RS232. Logs what the
// exchange logs; the caller has logged the command and holds the link.
class TypedCommandExchange {
public:
    TypedCommandExchange(EventSink& events, const StopFlag& stop);

    // Writes the command in 32-byte chunks, one output report each, after the
    // pause before sending and with a pause after every full chunk. False
    // (logged) when a report could not be written or the stop came first.
    bool SendOverHid(HidLink& link, const std::string& bytes);
    // Gathers input reports until one holds a CR.
    TypedReply ReceiveOverHid(HidLink& link);
    // Writes the command and reads one line with the reply time-out. A
    // command the line does not take is not waited on; a line that is only
    // the command coming back is its echo, not an answer.
    TypedReply ExchangeOverSerial(SerialLink& link, const std::string& bytes);

private:
    EventSink& m_events;
    const StopFlag& m_stop;
};
