#include "protocol/ReadinessCheck.h"

#include <cstring>

#include "base/PrintableBytes.h"
#include "protocol/FailureDetails.h"
#include "protocol/HidReplyBuffer.h"

namespace {

constexpr int HID_READY_READS = 3;
constexpr int ICP_WRITE_ATTEMPTS = 10;
constexpr int READY_REPLY_TIMEOUT_SECONDS = 2;
constexpr int READY_REPLY_LENGTH = 3;
constexpr const char* READY_MARK = "FLH";

}  // namespace

std::string ReadinessCheck::Answer::Detail() const {
    switch (kind) {
        case Kind::Ready:
            return {};
        case Kind::NotReady:
            return "the device answered " + QuotedBytes(received) + " without \"FLH\"";
        case Kind::NoAnswer:
            return received.empty() ? "no answer in time: " + fault.Describe()
                                    : "only " + QuotedBytes(received) + " came in time";
        case Kind::WriteFailed:
            return HidWriteFailureDetail(fault);
    }
    return {};
}

ReadinessCheck::Answer ReadinessCheck::OverHid(HidLink& link, std::string_view command) {
    Answer answer;
    link.DiscardInput();
    if (link.WriteReport(reinterpret_cast<const unsigned char*>(command.data()), static_cast<int>(command.size())) !=
        1) {
        answer.kind = Answer::Kind::WriteFailed;
        answer.fault = link.LastFault();
        return answer;
    }
    HidReplyBuffer reply(link);
    bool anyCame = false;
    for (int attempt = 0; attempt < HID_READY_READS; ++attempt) {
        if (reply.ReadReport(link) == 1) {
            anyCame = true;
            answer.received += reply.Text();
        } else {
            answer.fault = link.LastFault();
        }
        if (reply.Text().find(READY_MARK) != std::string::npos) {
            answer.kind = Answer::Kind::Ready;
            return answer;
        }
    }
    answer.kind = anyCame ? Answer::Kind::NotReady : Answer::Kind::NoAnswer;
    return answer;
}

ReadinessCheck::Answer ReadinessCheck::OverSerial(SerialLink& link, int port) {
    static const unsigned char ICP[] = {'I', 'C', 'P', '\r'};
    Answer answer;
    link.DiscardInput();
    for (int attempt = 0; attempt < ICP_WRITE_ATTEMPTS; ++attempt) {
        if (link.Write(ICP, sizeof ICP) == static_cast<int>(sizeof ICP)) {
            link.Close();
            link.Open(port, SERIAL_TRANSFER_BAUD);
            break;
        }
    }
    unsigned char reply[32] = {};
    const bool complete = link.ReadExact(reply, READY_REPLY_LENGTH, READY_REPLY_TIMEOUT_SECONDS) == 1;
    answer.received.assign(reinterpret_cast<const char*>(reply), strnlen(reinterpret_cast<const char*>(reply), READY_REPLY_LENGTH));
    if (!complete) {
        answer.kind = Answer::Kind::NoAnswer;
        answer.fault = link.LastFault();
        return answer;
    }
    answer.received.assign(reinterpret_cast<const char*>(reply), READY_REPLY_LENGTH);
    answer.kind = std::memcmp(reply, READY_MARK, READY_REPLY_LENGTH) == 0 ? Answer::Kind::Ready : Answer::Kind::NotReady;
    return answer;
}
