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

std::string SerialWriteFailureDetail(const std::string& what, const SerialLink& link, int length) {
    const int written = link.BytesWritten();
    std::string detail = what + " could not be written: " + link.LastFault().Describe();
    if (length > 0 && written < length) {
        detail += " (" + std::to_string(written) + " of " + std::to_string(length) + " bytes went out)";
    }
    return detail;
}

bool IsOwnEcho(std::string_view received, std::string_view sent) {
    // A lone CR proves nothing: a device may answer a bare CR with one.
    return received.find_first_not_of('\r') != std::string_view::npos && sent.starts_with(received);
}

std::string EchoDetail(const std::string& received) {
    return "what came back, " + QuotedBytes(received) +
           ", is the command's own echo, not an answer: the line returns what is sent (TX tied to RX)";
}
