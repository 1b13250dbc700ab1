#include "protocol/PresetExchange.h"

#include <optional>

#include "base/PrintableBytes.h"
#include "protocol/FailureDetails.h"
#include "protocol/HidCommandReports.h"
#include "protocol/HidReplyAssembler.h"
#include "protocol/SerialReplies.h"

PresetExchange::PresetExchange(EventSink& events, TestLogWriter toTestLog)
    : m_events(events), m_toTestLog(std::move(toTestLog)) {}

PresetResult PresetExchange::OverHid(HidLink& link, std::string_view text) {
    PresetResult result;
    // A late answer to an earlier command is not this command's answer.
    link.DiscardInput();
    const std::optional<LinkFault> unsendable = hid_command_reports::Unsendable(link);
    if (unsendable || !hid_command_reports::Write(link, text)) {
        result.fault = unsendable.value_or(link.LastFault());
        m_events.Line("Write report error");
        m_events.Detail(HidWriteFailureDetail(result.fault));
        return result;
    }
    result.sent = true;
    m_toTestLog(text);
    // The whole reply, over as many input reports as it takes; none is an
    // empty line, and the file gets what came. A unit that went away left
    // nothing unanswered: the detail says where it went, with no empty line.
    const HidReplyAssembler::Reply reply = HidReplyAssembler::Gather(link);
    result.answered = reply.complete;
    result.answer = reply.text;
    if (!result.answer.empty() || reply.fault.kind != LinkFault::Kind::Gone) {
        m_events.Line(result.answer);
    }
    if (!reply.complete) {
        result.fault = reply.fault;
        m_events.Detail(HidReplyFailureDetail(reply));
    }
    m_toTestLog(result.answer);
    return result;
}

// A command the line did not take goes neither to the test log nor waits
// for an answer; one that only comes back as its own echo was not answered.
PresetResult PresetExchange::OverSerial(SerialLink& link, std::string_view text) {
    PresetResult result;
    link.DiscardInput();
    const int length = static_cast<int>(text.size());
    link.Write(reinterpret_cast<const unsigned char*>(text.data()), length);
    if (link.WriteFailed()) {
        result.fault = link.LastFault();
        m_events.Line("Write Report Error");
        m_events.Detail(SerialWriteFailureDetail(QuotedBytes(text), link, length));
        return result;
    }
    result.sent = true;
    m_toTestLog(text);
    const SerialReply reply = ReadSerialReply(link);
    const bool echo = IsOwnEcho(reply.text, text);
    result.answered = reply.complete && !echo;
    if (result.answered) {
        result.answer = reply.text;
        m_events.Line(result.answer);
        m_toTestLog(result.answer);
    } else {
        result.fault = reply.fault;
        m_events.Line("Write Report Error");
        m_events.Detail(echo ? EchoDetail(reply.text) : SerialReplyFailureDetail(reply));
    }
    return result;
}
