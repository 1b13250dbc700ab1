#include "protocol/ReadinessCheck.h"

#include <cstring>
#include <span>

#include "base/PrintableBytes.h"
#include "protocol/FailureDetails.h"
#include "protocol/HidReplyBuffer.h"
#include "protocol/ReceivedBytes.h"

namespace {

constexpr int HID_READY_READS = 3;
constexpr int ICP_WRITE_ATTEMPTS = 10;
constexpr int READY_REPLY_TIMEOUT_SECONDS = 2;
constexpr int READY_REPLY_LENGTH = 3;
constexpr const char* READY_MARK = "FLH";

// A report's text, as the check reads it: up to its first NUL.
std::string_view TextOf(const std::string& bytes) { return std::string_view(bytes.c_str()); }

}  // namespace

std::string ReadinessCheck::Answer::Detail() const {
    switch (kind) {
        case Kind::Ready:
            return {};
        case Kind::NotReady:
            return NotReadyDetail();
        case Kind::NoAnswer:
            return received.empty() ? NoAnswerDetail(fault) : "only " + QuotedBytes(received) + " came in time";
        case Kind::WriteFailed:
            return HidWriteFailureDetail(fault);
    }
    return {};
}

// Where the mark was, when it came but not where the check looks for it.
std::string ReadinessCheck::Answer::NotReadyDetail() const {
    const std::string answered = "the device answered " + QuotedBytes(received);
    for (const std::string& report : reports) {
        if (report.find(READY_MARK) != std::string::npos) {
            return answered + ": its \"FLH\" stands behind a NUL byte, where the text of its report has ended";
        }
    }
    if (reports.size() > 1 && received.find(READY_MARK) != std::string::npos) {
        std::string parts;
        for (const std::string& report : reports) {
            parts += (parts.empty() ? "" : ", ") + QuotedBytes(report);
        }
        return answered + " in " + std::to_string(reports.size()) + " input reports (" + parts +
               "): \"FLH\" counts only within one report";
    }
    return answered + " without \"FLH\"";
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
    for (int attempt = 0; attempt < HID_READY_READS; ++attempt) {
        if (reply.ReadReport(link) == 0) {
            answer.fault = link.LastFault();
            continue;
        }
        const std::string bytes = reply.Bytes();
        answer.reports.push_back(bytes);
        answer.received += bytes;
        if (TextOf(bytes).find(READY_MARK) != std::string::npos) {
            answer.kind = Answer::Kind::Ready;
            return answer;
        }
    }
    answer.kind = answer.reports.empty() ? Answer::Kind::NoAnswer : Answer::Kind::NotReady;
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
    // What came of the three bytes; a NUL among them ends nothing.
    answer.received = ReceivedBytes(std::span(reply, READY_REPLY_LENGTH));
    if (!complete) {
        answer.kind = Answer::Kind::NoAnswer;
        answer.fault = link.LastFault();
        return answer;
    }
    answer.received.assign(reinterpret_cast<const char*>(reply), READY_REPLY_LENGTH);
    answer.kind = std::memcmp(reply, READY_MARK, READY_REPLY_LENGTH) == 0 ? Answer::Kind::Ready : Answer::Kind::NotReady;
    return answer;
}
