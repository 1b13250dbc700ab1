#include "dialog/CommandExchangeRun.h"

#include <chrono>

#include "dialog/DeviceSession.h"
#include "dialog/ExchangeReport.h"
#include "protocol/ActionCommands.h"
#include "protocol/TypedCommandExchange.h"

namespace {

constexpr const char* LINK_BUSY_LINE = "The link is busy, the command was not sent";

}  // namespace

CommandExchangeRun::CommandExchangeRun(DeviceSession& session, EventSink& events, const StopFlag& stop)
    : m_session(session), m_events(events), m_stop(stop) {}

void CommandExchangeRun::LogCommand(EventSink& events, const SendRequest& request) {
    events.Line("Send UPS command");
    events.Line(request.text);
}

ReplyResult CommandExchangeRun::Run(const SendRequest& request, LinkLease::Guard taken) {
    const std::string bytes = request.Bytes();
    const bool answerExpected = request.ExpectsAnswer();
    ReplyResult reply;
    {
        const LinkLease::Guard lease = TakeLink(request, std::move(taken));
        if (!lease) {
            m_events.Line(LINK_BUSY_LINE);
            reply.failure = "another exchange kept the link";
        } else {
            reply = m_session.Mode() == LINK_HID ? OverHid(bytes, answerExpected) : OverSerial(bytes, answerExpected);
            // Right after the line of the missing reply, while the link is the command's.
            if (reply.sent && !answerExpected) {
                m_events.Detail(ActionCommands::NoAnswerDetail(request.text));
            }
        }
    }
    reply.answerExpected = answerExpected;
    if (reply.sent) {
        PostExchange(m_events, bytes, reply.answered, reply.text);
    }
    Judge(reply);
    return reply;
}

// Gathers one reply line over as many input reports as it takes.
ReplyResult CommandExchangeRun::OverHid(const std::string& bytes, bool answerExpected) {
    TypedCommandExchange exchange(m_events, m_stop);
    if (!exchange.SendOverHid(m_session.Hid(), bytes)) {
        return ReplyResult{false, false, {}, exchange.SendFailure()};
    }
    const TypedReply reply = exchange.ReceiveOverHid(m_session.Hid(), answerExpected);
    return ReplyResult{true, reply.answered, reply.text, reply.failure, reply.hopeless, reply.timedOut};
}

ReplyResult CommandExchangeRun::OverSerial(const std::string& bytes, bool answerExpected) {
    TypedCommandExchange exchange(m_events, m_stop);
    const TypedReply reply = exchange.ExchangeOverSerial(m_session.Serial(), bytes, answerExpected);
    return ReplyResult{reply.sent, reply.answered, reply.text, reply.failure, false, reply.timedOut};
}

LinkLease::Guard CommandExchangeRun::TakeLink(const SendRequest& request, LinkLease::Guard taken) {
    if (taken) {
        return taken;
    }
    LinkLease::Guard lease = m_session.Lease().Acquire(LinkLease::OPERATION_PATIENCE);
    LogCommand(m_events, request);
    return lease;
}

void CommandExchangeRun::Judge(ReplyResult& reply) {
    if (!reply.sent) {
        // Nothing went out, so nothing could be answered.
        reply.outcome = Outcome::Failed;
        reply.reason = "the command was not sent: " + reply.failure;
    } else if (!reply.answered && !reply.answerExpected && reply.timedOut) {
        // What the unit does with it shows in its status, not in an answer.
        reply.outcome = Outcome::Succeeded;
        reply.reason.clear();
    } else if (!reply.answered && reply.hopeless) {
        reply.outcome = Outcome::Failed;
        reply.reason = reply.failure;
    } else if (!reply.answered) {
        reply.outcome = Outcome::NoAnswer;
        reply.reason = reply.failure.empty() ? "no reply line came in time" : reply.failure;
    } else if (IsRefusal(reply.text)) {
        reply.outcome = Outcome::Refused;
        reply.reason = "the UPS refused the command";
    } else {
        reply.outcome = Outcome::Succeeded;
        reply.reason.clear();
    }
}
