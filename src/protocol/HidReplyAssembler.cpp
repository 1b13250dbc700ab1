#include "protocol/HidReplyAssembler.h"

#include "protocol/HidReplyBuffer.h"

HidReplyAssembler::Reply HidReplyAssembler::Gather(HidLink& link) {
    Reply reply;
    HidReplyBuffer report(link);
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
        if (reply.text.size() > REPLY_BOUND) {
            reply.fault = LinkFault{LinkFault::Kind::Overflow, 0};
            return reply;
        }
    }
}
