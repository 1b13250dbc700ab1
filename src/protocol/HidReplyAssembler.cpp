#include "protocol/HidReplyAssembler.h"

#include <algorithm>

#include "protocol/HidReplyBuffer.h"

HidReplyAssembler::Reply HidReplyAssembler::Gather(HidLink& link) {
    Reply reply;
    HidReplyBuffer report(link);
    // Counted as they come, not by the text they add: reports that begin
    // with a zero byte add none, and a device may send them without end.
    const std::size_t reportBytes = static_cast<std::size_t>(std::max(link.InputReportByteLength() - 1, 1));
    std::size_t received = 0;
    for (;;) {
        if (report.ReadReport(link) == 0) {
            reply.fault = link.LastFault();
            return reply;
        }
        reply.text += report.Text();
        if (report.HoldsCr()) {
            reply.complete = true;
            return reply;
        }
        received += reportBytes;
        if (received > REPLY_BOUND) {
            reply.fault = LinkFault{LinkFault::Kind::Overflow, 0};
            return reply;
        }
    }
}
