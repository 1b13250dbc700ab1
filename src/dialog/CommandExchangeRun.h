#pragma once

#include "base/Event.h"
#include "base/LinkLease.h"
#include "base/StopFlag.h"
#include "dialog/DialogResults.h"
#include "dialog/SendRequest.h"

class DeviceSession;

// One typed command and its reply line, over the link the session has open:
// it takes the link for the exchange, logs what the exchange logs, posts the
// exchange, and tells how it ended (the result "send" of the front ends).
// The command is logged while the link is the command's, so that nothing of
// another exchange (the cycle's) comes between it and its reply. A command
// that gets no answer succeeds once it is sent; a detail after the missing
// reply's line says that none is expected.
class CommandExchangeRun {
public:
    CommandExchangeRun(DeviceSession& session, EventSink& events, const StopFlag& stop);

    // "Send UPS command" and the text as typed.
    static void LogCommand(EventSink& events, const SendRequest& request);

    // On the caller's thread (the command job's worker). A stop cuts every
    // wait short. `taken`: the link, when the window thread found it free,
    // took it and logged the command at once; without it the run waits for
    // the link and logs the command once it has it.
    ReplyResult Run(const SendRequest& request, LinkLease::Guard taken = {});

private:
    ReplyResult OverHid(const std::string& bytes, bool answerExpected);
    ReplyResult OverSerial(const std::string& bytes, bool answerExpected);
    // The result "send" of what came back.
    static void Judge(ReplyResult& reply);
    // The link the window thread took, or the one waited for here, after
    // which the command is logged.
    LinkLease::Guard TakeLink(const SendRequest& request, LinkLease::Guard taken);

    DeviceSession& m_session;
    EventSink& m_events;
    const StopFlag& m_stop;
};
