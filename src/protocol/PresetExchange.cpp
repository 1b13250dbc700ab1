#include "protocol/PresetExchange.h"

#include <optional>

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
        m_events.Line("Write report error");
        m_events.Detail(HidWriteFailureDetail(unsendable.value_or(link.LastFault())));
        return result;
    }
    result.sent = true;
    m_toTestLog(text);
    // The whole reply, over as many input reports as it takes; none is an
    // empty line, and the file gets what came.
    const HidReplyAssembler::Reply reply = HidReplyAssembler::Gather(link);
    result.answered = reply.complete;
    result.answer = reply.text;
    m_events.Line(result.answer);
    if (!reply.complete) {
        m_events.Detail(HidReplyFailureDetail(reply));
    }
    m_toTestLog(result.answer);
    return result;
}

PresetResult PresetExchange::OverSerial(SerialLink& link, std::string_view text) {
    PresetResult result;
    link.DiscardInput();
    link.Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    result.sent = true;
    m_toTestLog(text);
    const SerialReply reply = ReadSerialReply(link);
    result.answered = reply.complete;
    if (reply.complete) {
        result.answer = reply.text;
        m_events.Line(result.answer);
        m_toTestLog(result.answer);
    } else {
        m_events.Line("Write Report Error");
        m_events.Detail(SerialReplyFailureDetail(reply));
    }
    return result;
}
