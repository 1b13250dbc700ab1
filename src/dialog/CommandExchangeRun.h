#pragma once

#include "base/Event.h"
#include "base/StopFlag.h"
#include "dialog/DialogResults.h"
#include "dialog/SendRequest.h"

class DeviceSession;

// One typed command and its reply line, over the link the session has open:
// it takes the link for the exchange, logs what the exchange logs, posts the
// exchange, and tells how it ended (the result "send" of the front ends).
// The window thread logged the command before the request was made.
class CommandExchangeRun {
public:
    CommandExchangeRun(DeviceSession& session, EventSink& events, const StopFlag& stop);

    // On the caller's thread (the command job's worker). A stop cuts every
    // wait short.
    ReplyResult Run(const SendRequest& request);

private:
    ReplyResult OverHid(const std::string& bytes);
    ReplyResult OverSerial(const std::string& bytes);
    // The result "send" of what came back.
    static void Judge(ReplyResult& reply);

    DeviceSession& m_session;
    EventSink& m_events;
    const StopFlag& m_stop;
};
