#include "protocol/TypedCommandExchange.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "protocol/HidReplyBuffer.h"
#include "protocol/SerialReplies.h"

namespace {

constexpr std::size_t HID_CHUNK_SIZE = 32;
constexpr std::chrono::milliseconds PAUSE_BEFORE_SENDING{200};
constexpr std::chrono::milliseconds PAUSE_AFTER_FULL_CHUNK{100};

}  // namespace

TypedCommandExchange::TypedCommandExchange(EventSink& events, const StopFlag& stop)
    : m_events(events), m_stop(stop) {}

bool TypedCommandExchange::SendOverHid(HidLink& link, const std::string& bytes) {
    if (!m_stop.SleepFor(PAUSE_BEFORE_SENDING)) {
        return false;
    }
    for (std::size_t start = 0; start < bytes.size(); start += HID_CHUNK_SIZE) {
        unsigned char chunk[HID_CHUNK_SIZE] = {};
        const std::size_t length = std::min(HID_CHUNK_SIZE, bytes.size() - start);
        std::memcpy(chunk, bytes.data() + start, length);
        if (link.WriteReport(chunk, static_cast<int>(HID_CHUNK_SIZE)) == 0) {
            m_events.Line("Write report error");
            return false;
        }
        if (length == HID_CHUNK_SIZE && !m_stop.SleepFor(PAUSE_AFTER_FULL_CHUNK)) {
            return false;
        }
    }
    return true;
}

TypedReply TypedCommandExchange::ReceiveOverHid(HidLink& link) {
    TypedReply reply;
    HidReplyBuffer report(link);
    for (;;) {
        if (m_stop.IsRequested() || report.ReadReport(link) == 0) {
            m_events.Line("Receive report error!");
            return {};
        }
        reply.text += report.Text();
        if (report.HoldsCr()) {
            reply.answered = true;
            m_events.Line(reply.text);
            return reply;
        }
    }
}

TypedReply TypedCommandExchange::ExchangeOverSerial(SerialLink& link, const std::string& bytes) {
    link.Write(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    TypedReply reply;
    reply.answered = ReadSerialReply(link, reply.text);
    m_events.Line(reply.answered ? reply.text : "Write report error");
    return reply;
}
