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
    std::string failure{};  // why none came or why the command did not go out, when that is known
    bool sent = true;       // the command went out
    bool hopeless = false;  // no line can ever come from the device
    bool timedOut = false;  // nothing at all came before the wait ran out
};

// Whether a reply is the UPS's refusal of the command ("NAK" or "(NAK").
bool IsRefusal(const std::string& reply);

// One typed UPS command and its reply line, over HID or RS232. Logs what the
// exchange logs; the caller has logged the command and holds the link.
//
// A command that gets no answer (an action of ActionCommands, or one the
// caller expects none to) is listened to only briefly; when nothing comes,
// the line of a missing reply is logged as ever and its detail is the
// caller's to give.
class TypedCommandExchange {
public:
    // How long an RS232 exchange listens for an answer that is not expected:
    // the serial link's shortest wait (its reply time-outs are whole
    // seconds), against the 2 s of a reply. A unit that answers an action
    // anyway (NAK) does so as fast as it answers anything: a few bytes take
    // 20 ms at 2400 baud. Over HID the link's one report wait of 500 ms
    // serves, the same as for every reply.
    static constexpr int UNEXPECTED_ANSWER_WAIT_SECONDS = 1;

    TypedCommandExchange(EventSink& events, const StopFlag& stop);

    // Writes the command in 32-byte chunks after the pause before sending,
    // with a pause after every full chunk; a chunk goes in as many output
    // reports as it needs. False (logged) when a report could not be written
    // (or none can carry the command: then nothing is written) or the stop
    // came first.
    bool SendOverHid(HidLink& link, const std::string& bytes);
    // Why the last SendOverHid sent nothing or not all, when it did not.
    const std::string& SendFailure() const { return m_sendFailure; }
    // Gathers input reports until one holds a CR.
    TypedReply ReceiveOverHid(HidLink& link, bool answerExpected = true);
    // Writes the command and reads one line with the reply time-out. A
    // command the line does not take is not waited on; a line that is only
    // the command coming back is its echo, not an answer.
    TypedReply ExchangeOverSerial(SerialLink& link, const std::string& bytes, bool answerExpected = true);

private:
    bool WriteFailed(const LinkFault& fault);

    EventSink& m_events;
    const StopFlag& m_stop;
    std::string m_sendFailure;
};
