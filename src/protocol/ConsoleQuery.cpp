/*
 * Carries one command and its reply over HID or RS232 and gives the result of either link in the
 * same ConsoleReply. Both paths drop old input, write the command and then gather the reply.
 */
#include "protocol/ConsoleQuery.h"

#include "protocol/HidReplyAssembler.h"
#include "protocol/SerialReplies.h"

ConsoleReply ConsoleQuery::OverHid(HidLink& link, const std::string& command) {
    // After a failed write no reply can be expected, so the link's fault is returned without
    // waiting for one.
    if (!Send(link, command)) {
        return ConsoleReply{false, {}, link.LastFault(), {}};
    }
    const HidReplyAssembler::Reply reply = HidReplyAssembler::Gather(link);
    return ConsoleReply{reply.complete, reply.text, reply.fault, reply.bytes};
}

ConsoleReply ConsoleQuery::OverSerial(SerialLink& link, const std::string& command) {
    Send(link, command);
    const SerialReply reply = ReadSerialReply(link);
    return ConsoleReply{reply.complete, reply.text, reply.fault, reply.bytes};
}

bool ConsoleQuery::Send(HidLink& link, const std::string& command) {
    // This has to come before the write: dropped afterwards, the input could include the answer
    // itself.
    link.DiscardInput();
    return link.WriteReport(reinterpret_cast<const unsigned char*>(command.data()),
                            static_cast<int>(command.size())) != 0;
}

bool ConsoleQuery::Send(SerialLink& link, const std::string& command) {
    link.DiscardInput();
    link.Write(reinterpret_cast<const unsigned char*>(command.data()), static_cast<int>(command.size()));
    return !link.WriteFailed();
}
