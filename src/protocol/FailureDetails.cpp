/*
 * Words the faults of HID and serial exchanges for the log, and offers two tests, for a command's
 * own echo and for a device whose reports cannot carry data. The write and reply functions pick a
 * sentence by the kind of fault and leave the kinds they have no words for to LinkFault::Describe.
 * Nothing is sent or read here, and no state is kept.
 */
#include "protocol/FailureDetails.h"

#include "base/PrintableBytes.h"

namespace {

// Silence and a partial reply point to different causes, so an empty reply gets words of its own.
std::string Received(const std::string& bytes) {
    return bytes.empty() ? "nothing came" : "received " + QuotedBytes(bytes);
}

}  // namespace

std::string NoAnswerDetail(const LinkFault& fault) {
    return fault.kind == LinkFault::Kind::TimedOut ? "no answer in time" : "no answer: " + fault.Describe();
}

std::string HidWriteFailureDetail(const LinkFault& fault) {
    switch (fault.kind) {
        case LinkFault::Kind::TimedOut:
            return "the device did not take the output report within 500 ms";
        case LinkFault::Kind::NoReport:
            return "the device has no output report, so nothing can be sent to it";
        case LinkFault::Kind::EmptyReport:
            return "the device's output report carries no data bytes, so nothing can be sent to it";
        default:
            break;
    }
    return "the output report was not written: " + fault.Describe();
}

std::string HidReplyFailureDetail(const HidReplyAssembler::Reply& reply) {
    switch (reply.fault.kind) {
        case LinkFault::Kind::TimedOut:
            // Part of the reply may have come before the wait ran out, so it is shown with the
            // timeout.
            return "no input report within 500 ms; " + Received(reply.bytes);
        case LinkFault::Kind::Overflow:
            return "the reply grew past " + std::to_string(HidReplyAssembler::REPLY_BOUND) + " bytes without a CR";
        case LinkFault::Kind::NoReport:
            return "the device has no input report, so no reply can come";
        case LinkFault::Kind::EmptyReport:
            return "the device's input report carries no data bytes, so no reply can come";
        default:
            return "no whole reply: " + reply.fault.Describe() + "; " + Received(reply.bytes);
    }
}

std::string SerialReplyFailureDetail(const SerialReply& reply) {
    switch (reply.fault.kind) {
        case LinkFault::Kind::TimedOut:
            return "no CR within 2 s; " + Received(reply.bytes);
        case LinkFault::Kind::Overflow:
            return "128 bytes came without a CR: " + QuotedBytes(reply.bytes);
        default:
            return "no whole reply: " + reply.fault.Describe() + "; " + Received(reply.bytes);
    }
}

std::string SerialWriteFailureDetail(const std::string& what, const SerialLink& link, int length) {
    // The count and the fault are taken from the link as it stands, so call this before the link
    // is used again.
    const int written = link.BytesWritten();
    std::string detail = what + " could not be written: " + link.LastFault().Describe();
    // The count is added when the block was cut short, as in "5 of 8 bytes"; if the driver took
    // every byte it would explain nothing.
    if (length > 0 && written < length) {
        // Taken by the driver is not on the line: a USB adapter holds what its
        // device does not read.
        detail += " (" + std::to_string(written) + " of " + std::to_string(length) + " bytes were handed to the port)";
    }
    return detail;
}

// With "Q1\r" sent, both "Q1\r" and "Q1" are an echo. An empty reply or a lone CR is not, since it
// has no byte other than CR, and neither is "Q1\rX", which is longer than what was sent.
bool IsOwnEcho(std::string_view received, std::string_view sent) {
    // A lone CR proves nothing: a device may answer a bare CR with one.
    return received.find_first_not_of('\r') != std::string_view::npos && sent.starts_with(received);
}

std::string EchoDetail(const std::string& received) {
    return "what came back, " + QuotedBytes(received) +
           ", is the command's own echo, not an answer: the line returns what is sent (TX tied to RX)";
}

bool DeviceCannotCarry(const LinkFault& fault) {
    return fault.kind == LinkFault::Kind::NoReport || fault.kind == LinkFault::Kind::EmptyReport;
}
