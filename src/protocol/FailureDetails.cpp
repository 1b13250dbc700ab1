#include "protocol/FailureDetails.h"

#include "base/PrintableBytes.h"

namespace {

std::string Received(const std::string& text) {
    return text.empty() ? "nothing came" : "received " + QuotedBytes(text);
}

}  // namespace

std::string HidWriteFailureDetail(const LinkFault& fault) {
    if (fault.kind == LinkFault::Kind::TimedOut) {
        return "the device did not take the output report within 500 ms";
    }
    return "the output report was not written: " + fault.Describe();
}

std::string HidReplyFailureDetail(const HidReplyAssembler::Reply& reply) {
    switch (reply.fault.kind) {
        case LinkFault::Kind::TimedOut:
            return "no input report within 500 ms; " + Received(reply.text);
        case LinkFault::Kind::Overflow:
            return "the reply grew past " + std::to_string(HidReplyAssembler::REPLY_BOUND) + " bytes without a CR";
        default:
            return "no whole reply: " + reply.fault.Describe() + "; " + Received(reply.text);
    }
}

std::string SerialReplyFailureDetail(const SerialReply& reply) {
    switch (reply.fault.kind) {
        case LinkFault::Kind::TimedOut:
            return "no CR within 2 s; " + Received(reply.text);
        case LinkFault::Kind::Overflow:
            return "128 bytes came without a CR: " + QuotedBytes(reply.text);
        default:
            return "no whole reply: " + reply.fault.Describe() + "; " + Received(reply.text);
    }
}
