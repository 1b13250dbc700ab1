#include "protocol/TypedCommandExchange.h"

#include <chrono>
#include <optional>
#include <string_view>

#include "base/PrintableBytes.h"
#include "protocol/FailureDetails.h"
#include "protocol/HidCommandReports.h"
#include "protocol/HidReplyAssembler.h"
#include "protocol/SerialReplies.h"

namespace {

constexpr std::size_t HID_CHUNK_SIZE = 32;
constexpr std::chrono::milliseconds PAUSE_BEFORE_SENDING{200};
constexpr std::chrono::milliseconds PAUSE_AFTER_FULL_CHUNK{100};

}  // namespace

// Only the part before the first CR is compared, and it must match exactly: "(NAK\r" is a refusal,
// "NAK1\r" is not. Without a CR the whole reply is compared.
bool IsRefusal(const std::string& reply) {
    const std::string line = reply.substr(0, reply.find('\r'));
    return line == "NAK" || line == "(NAK";
}

TypedCommandExchange::TypedCommandExchange(EventSink& events, const StopFlag& stop)
    : m_events(events), m_stop(stop) {}

bool TypedCommandExchange::SendOverHid(HidLink& link, const std::string& bytes) {
    m_sendFailure.clear();
    const std::optional<LinkFault> unsendable = hid_command_reports::Unsendable(link);
    // An empty command writes no report, so a link that cannot carry one matters only when there
    // are bytes to send.
    if (unsendable && !bytes.empty()) {
        return WriteFailed(*unsendable);
    }
    if (!m_stop.SleepFor(PAUSE_BEFORE_SENDING)) {
        m_sendFailure = "the command was stopped before it went out";
        return false;
    }
    // A late answer to an earlier command is not this command's answer.
    link.DiscardInput();
    // A 70-byte command goes out as chunks of 32, 32 and 6 bytes, with a pause after the first two
    // but none after the short last one.
    for (std::size_t start = 0; start < bytes.size(); start += HID_CHUNK_SIZE) {
        const std::string_view chunk = std::string_view(bytes).substr(start, HID_CHUNK_SIZE);
        if (!hid_command_reports::Write(link, chunk)) {
            return WriteFailed(link.LastFault());
        }
        if (chunk.size() == HID_CHUNK_SIZE && !m_stop.SleepFor(PAUSE_AFTER_FULL_CHUNK)) {
            m_sendFailure = "the command was stopped before all of it went out";
            return false;
        }
    }
    return true;
}

bool TypedCommandExchange::WriteFailed(const LinkFault& fault) {
    m_sendFailure = HidWriteFailureDetail(fault);
    m_events.Line("Write report error");
    m_events.Detail(m_sendFailure);
    return false;
}

TypedReply TypedCommandExchange::ReceiveOverHid(HidLink& link, bool answerExpected) {
    const HidReplyAssembler::Reply reply = HidReplyAssembler::Gather(link);
    if (!reply.complete) {
        // What came before the failure is dropped.
        m_events.Line("Receive report error!");
        const bool timedOut = reply.fault.kind == LinkFault::Kind::TimedOut && reply.bytes.empty();
        if (answerExpected || !timedOut) {
            m_events.Detail(HidReplyFailureDetail(reply));
        }
        const bool hopeless = DeviceCannotCarry(reply.fault);
        return TypedReply{false, {}, hopeless ? HidReplyFailureDetail(reply) : std::string(), true, hopeless, timedOut};
    }
    m_events.Line(reply.text);
    return TypedReply{true, reply.text, {}, true};
}

TypedReply TypedCommandExchange::ExchangeOverSerial(SerialLink& link, const std::string& bytes, bool answerExpected) {
    link.DiscardInput();
    const int length = static_cast<int>(bytes.size());
    link.Write(reinterpret_cast<const unsigned char*>(bytes.data()), length);
    std::string failure;
    SerialReply reply;
    bool timedOut = false;
    if (link.WriteFailed()) {
        failure = SerialWriteFailureDetail(QuotedBytes(bytes), link, length);
    } else {
        reply = ReadSerialReply(link, answerExpected ? SERIAL_REPLY_TIMEOUT_SECONDS : UNEXPECTED_ANSWER_WAIT_SECONDS);
        timedOut = !reply.complete && reply.fault.kind == LinkFault::Kind::TimedOut && reply.bytes.empty();
        if (IsOwnEcho(reply.text, bytes)) {
            failure = EchoDetail(reply.text);
        } else if (!reply.complete) {
            failure = SerialReplyFailureDetail(reply);
        }
    }
    if (!failure.empty()) {
        m_events.Line("Write report error");
        if (answerExpected || !timedOut) {
            m_events.Detail(failure);
        }
        return TypedReply{false, {}, failure, !link.WriteFailed(), false, timedOut};
    }
    m_events.Line(reply.text);
    return TypedReply{true, reply.text, {}, true};
}
