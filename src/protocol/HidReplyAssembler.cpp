#include "protocol/HidReplyAssembler.h"

#include <algorithm>

#include "base/PrintableBytes.h"
#include "protocol/HidReplyBuffer.h"

HidReplyAssembler::Reply HidReplyAssembler::Gather(HidLink& link) {
    Reply reply;
    HidReplyBuffer report(link);
    // Counted as they come, not by the text they add: reports of zero fill
    // add none, and a device may send them without end.
    const std::size_t reportBytes = static_cast<std::size_t>(std::max(link.InputReportByteLength() - 1, 1));
    std::size_t received = 0;
    for (;;) {
        if (report.ReadReport(link) == 0) {
            reply.fault = link.LastFault();
            break;
        }
        reply.bytes += report.Bytes();
        if (report.HoldsCr()) {
            reply.complete = true;
            break;
        }
        received += reportBytes;
        if (received > REPLY_BOUND) {
            reply.fault = LinkFault{LinkFault::Kind::Overflow, 0};
            break;
        }
    }
    reply.text = WithNulsShown(reply.bytes);
    return reply;
}
