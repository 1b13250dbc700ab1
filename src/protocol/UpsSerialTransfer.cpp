#include "protocol/UpsSerialTransfer.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/PrintableBytes.h"
#include "protocol/FailureDetails.h"

namespace {

constexpr int DATA_SIZE = 128;
constexpr int ECHO_TIMEOUT_SECONDS = 8;
constexpr int CONSOLE_BAUD = 2400;
constexpr unsigned char FRAME_SIZE_BYTE = 0x84;
constexpr unsigned char DATA_SIZE_BYTE = 0x80;
// Stray bytes taken at most to show in the detail.
constexpr int STRAY_READ = 256;

// The echo is compared as a string: up to and including the first zero byte
// of the data sent, or all of it when it holds none. The first byte that
// differs, or -1 when the echo matches.
int EchoMismatch(const unsigned char* sent, const unsigned char* echo) {
    for (int i = 0; i < DATA_SIZE; ++i) {
        if (sent[i] != echo[i]) {
            return i;
        }
        if (sent[i] == 0) {
            return -1;
        }
    }
    return -1;
}


}  // namespace

UpsSerialTransfer::UpsSerialTransfer(SerialLink& link, EventSink& events, TransferControl control, int comPort)
    : m_link(link), m_events(events), m_control(control), m_comPort(comPort),
      m_pace(std::chrono::seconds(ECHO_TIMEOUT_SECONDS)) {}

RecordStep UpsSerialTransfer::Plan(std::span<const unsigned char> record) const {
    return record[1] >= 0xFB && m_control.protectSection == 0 ? RecordStep::Skipped : RecordStep::Sent;
}

RecordStep UpsSerialTransfer::SendRecord(std::span<const unsigned char> record) {
    if (Plan(record) == RecordStep::Skipped) {
        m_events.Line("Skip a row data block");
        return RecordStep::Skipped;
    }
    if (m_control.Aborted(m_events)) {
        return RecordStep::Failed;
    }
    std::array<unsigned char, RECORD_SIZE> frame{FRAME_SIZE_BYTE, record[1], record[2], DATA_SIZE_BYTE};
    const unsigned char* data = &record[4];
    std::copy(data, data + DATA_SIZE, frame.begin() + 4);
    const std::string where = "frame " + std::to_string(++m_recordsSent) + " at " + HexNumber(record[1] * 256U + record[2], 4);
    if (!InStep(std::chrono::milliseconds(0), where)) {
        return RecordStep::Failed;
    }
    const Clock::time_point sent = Clock::now();
    m_link.Write(frame.data(), RECORD_SIZE);
    if (m_link.WriteFailed()) {
        m_events.Detail(SerialWriteFailureDetail(where, m_link, RECORD_SIZE));
        return RecordStep::Failed;
    }
    m_sent.Add(frame);
    std::array<unsigned char, DATA_SIZE> echo{};
    if (!m_link.ReadExact(echo.data(), DATA_SIZE, ECHO_TIMEOUT_SECONDS)) {
        m_events.Line("Read report error");
        const LinkFault fault = m_link.LastFault();
        m_events.Detail(where + ": the 128-byte echo did not come" +
                        (fault.kind == LinkFault::Kind::TimedOut ? " within 8 s" : ": " + fault.Describe()));
        return RecordStep::Failed;
    }
    m_pace.Took(Clock::now() - sent);
    m_lastAnswer = "the echo of " + where;
    if (const int at = EchoMismatch(data, echo.data()); at >= 0) {
        m_events.Line("Send the UPS firmware data Err");
        m_events.Detail(where + ": the echo differs at data byte " + std::to_string(at) + " (sent " +
                        HexNumber(data[at], 2) + ", got " + HexNumber(echo[static_cast<std::size_t>(at)], 2) + ")");
        return RecordStep::Failed;
    }
    m_events.Line("Send the UPS firmware data OK");
    m_events.Line("Send a row data block");
    return RecordStep::Sent;
}

// The last frame's answer is its own only when nothing follows it; a stop
// that came meanwhile keeps the end frame back.
bool UpsSerialTransfer::SendEndFrame() {
    static const unsigned char END_FRAME[] = {0x07, 0x00, 0x00, 0x03, 'E', 'O', 'F'};
    constexpr int END_SIZE = sizeof END_FRAME;
    if (!InStep(m_pace.QuietAfterLast(), "the end frame") || m_control.Aborted(m_events)) {
        return false;
    }
    m_link.Write(END_FRAME, END_SIZE);
    if (m_link.WriteFailed()) {
        m_events.Detail(SerialWriteFailureDetail("the end frame", m_link, END_SIZE));
        return false;
    }
    if (!m_link.Drain()) {
        m_events.Detail("the end frame did not leave the port: " + m_link.LastFault().Describe());
        return false;
    }
    return true;
}

bool UpsSerialTransfer::InStep(std::chrono::milliseconds wait, const std::string& next) {
    std::array<unsigned char, STRAY_READ> stray{};
    const int count = m_link.ReadWithin(stray.data(), STRAY_READ, wait);
    if (count == 0) {
        return true;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(stray.data()), static_cast<std::size_t>(count));
    m_events.Detail("the device is out of step: after " + m_lastAnswer + " and before " + next + ", it sent " +
                    QuotedBytes(bytes) + ", which answers no frame; " + next + " was not sent");
    return false;
}

void UpsSerialTransfer::AfterFailure() { RestoreConsoleRate(); }

void UpsSerialTransfer::RestoreConsoleRate() {
    m_link.Close();
    m_link.Open(m_comPort, CONSOLE_BAUD);
}

ClosingReport UpsSerialTransfer::Closing(bool succeeded) const { return UpsClosingReport(succeeded); }
