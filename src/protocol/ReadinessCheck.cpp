#include "protocol/ReadinessCheck.h"

#include <algorithm>
#include <chrono>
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
// After "ICP\r" has drained, how long the port at the first rate waits for
// a loopback to return it before the reopening drops what came: at 2400
// baud, the four characters a USB adapter may still hold when the drain
// ends (17 ms), a UART's receive timeout of four characters (17 ms) and a
// USB adapter's latency timer (16 ms). A pseudo-terminal keeps what came
// across the reopening, so the echo shows in the answer read after it.
constexpr std::chrono::milliseconds ECHO_WAIT{50};

std::string Bytes(const unsigned char* bytes, int count) {
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(std::max(count, 0)));
}

// What came back while the port still ran at the question's rate: a
// loopback returns the question at once, byte by byte as it went out; a real
// answer that came this early counts as its beginning.
std::string EarlyAnswer(SerialLink& link, std::string_view question) {
    const std::chrono::milliseconds wait = link.IsPseudoTerminal() ? std::chrono::milliseconds(0) : ECHO_WAIT;
    std::string came;
    do {
        unsigned char bytes[READY_REPLY_LENGTH] = {};
        const int count = link.ReadWithin(bytes, READY_REPLY_LENGTH - static_cast<int>(came.size()), wait);
        if (count == 0) {
            break;
        }
        came += Bytes(bytes, count);
    } while (came.size() < READY_REPLY_LENGTH && IsOwnEcho(came, question));
    return came;
}

// A report's text, as the check reads it: up to its first NUL.
std::string_view TextOf(const std::string& bytes) { return std::string_view(bytes.c_str()); }

}  // namespace

std::string ReadinessCheck::Answer::Detail() const {
    if (!reason.empty()) {
        return reason;
    }
    switch (kind) {
        case Kind::Ready:
            return {};
        case Kind::NotReady:
            return NotReadyDetail();
        case Kind::NoAnswer:
            return received.empty() ? NoAnswerDetail(fault) : "only " + QuotedBytes(received) + " came in time";
        case Kind::WriteFailed:
            return HidWriteFailureDetail(fault);
        case Kind::Echo:
            return EchoDetail(received);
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

ReadinessCheck::Answer ReadinessCheck::OverSerial(SerialLink& link, int port, std::string_view command) {
    const auto* question = reinterpret_cast<const unsigned char*>(command.data());
    const int length = static_cast<int>(command.size());
    Answer answer;
    link.DiscardInput();
    // Only a closed port makes the write return 0; then nothing is reopened
    // and the read below fails at once.
    bool written = false;
    for (int attempt = 0; attempt < ICP_WRITE_ATTEMPTS && !written; ++attempt) {
        written = link.Write(question, length) == length;
    }
    std::string came;
    if (written) {
        // The question leaves at the rate it was written at before the port
        // changes it; one the line does not take is not waited on.
        if (link.WriteFailed() || !link.Drain()) {
            answer.kind = Answer::Kind::WriteFailed;
            answer.fault = link.LastFault();
            answer.reason = link.WriteFailed()
                                ? SerialWriteFailureDetail(QuotedBytes(command), link, length)
                                : QuotedBytes(command) + " did not leave the port: " + answer.fault.Describe();
            return answer;
        }
        came = EarlyAnswer(link, command);
        link.Close();
        link.Open(port, SERIAL_TRANSFER_BAUD);
    }
    bool complete = came.size() == READY_REPLY_LENGTH;
    if (!complete && !IsOwnEcho(came, command)) {
        unsigned char rest[READY_REPLY_LENGTH] = {};
        const int missing = READY_REPLY_LENGTH - static_cast<int>(came.size());
        complete = link.ReadExact(rest, missing, READY_REPLY_TIMEOUT_SECONDS);
        // What came of the missing bytes; a NUL among them ends nothing.
        came += complete ? Bytes(rest, missing) : ReceivedBytes(std::span(rest, static_cast<std::size_t>(missing)));
    }
    answer.received = came;
    if (IsOwnEcho(came, command)) {
        answer.kind = Answer::Kind::Echo;
    } else if (!complete) {
        answer.kind = Answer::Kind::NoAnswer;
        answer.fault = link.LastFault();
        if (answer.fault.kind != LinkFault::Kind::TimedOut) {
            answer.reason = "no answer to " + QuotedBytes(command) + ": " + answer.fault.Describe();
        } else {
            answer.reason = came.empty() ? "no answer to " + QuotedBytes(command) + " within 2 s"
                                         : "only " + QuotedBytes(came) + " came within 2 s";
        }
    } else {
        answer.kind = came == READY_MARK ? Answer::Kind::Ready : Answer::Kind::NotReady;
    }
    return answer;
}
