#include "protocol/PresetExchange.h"

#include "protocol/HidReplyBuffer.h"
#include "protocol/SerialReplies.h"

PresetExchange::PresetExchange(EventSink& events, TestLogWriter toTestLog)
    : m_events(events), m_toTestLog(std::move(toTestLog)) {}

PresetResult PresetExchange::OverHid(HidLink& link, std::string_view text) {
    PresetResult result;
    if (link.WriteReport(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) == 0) {
        m_events.Line("Write report error");
        return result;
    }
    result.sent = true;
    m_toTestLog(text);
    HidReplyBuffer reply(link);
    result.answered = reply.ReadReport(link) == 1;
    // One input report is the answer, whatever it holds; none is an empty line.
    result.answer = reply.Text();
    m_events.Line(result.answer);
    m_toTestLog(result.answer);
    return result;
}

PresetResult PresetExchange::OverSerial(SerialLink& link, std::string_view text) {
    PresetResult result;
    link.Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    result.sent = true;
    m_toTestLog(text);
    result.answered = ReadSerialReply(link, result.answer);
    if (result.answered) {
        m_events.Line(result.answer);
        m_toTestLog(result.answer);
    } else {
        m_events.Line("Write Report Error");
    }
    return result;
}
