#include "protocol/SerialReplies.h"

#include <span>

#include "base/PrintableBytes.h"
#include "protocol/ReceivedBytes.h"

namespace {

constexpr int SERIAL_REPLY_CAPACITY = 128;

}  // namespace

SerialReply ReadSerialReply(SerialLink& link, int timeoutSeconds) {
    unsigned char buffer[SERIAL_REPLY_CAPACITY + 1] = {};
    SerialReply reply;
    reply.complete = link.ReadLine(buffer, SERIAL_REPLY_CAPACITY, timeoutSeconds);
    reply.bytes = ReceivedBytes(std::span(buffer, SERIAL_REPLY_CAPACITY));
    reply.text = WithNulsShown(reply.bytes);
    if (!reply.complete) {
        reply.fault = link.LastFault();
    }
    return reply;
}
