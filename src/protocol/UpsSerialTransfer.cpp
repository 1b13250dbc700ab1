#include "protocol/UpsSerialTransfer.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/PrintableBytes.h"
#include "firmware/TransferProfiles.h"
#include "protocol/FailureDetails.h"

namespace {

constexpr int ECHO_TIMEOUT_SECONDS = 8;
constexpr int CONSOLE_BAUD = 2400;
// Stray bytes taken at most to show in the detail.
constexpr int STRAY_READ = 256;

// The echo is compared as a string: up to and including the first zero byte
// of the data sent, or all of it when it holds none. The first byte that
// differs, or -1 when the echo matches.
int EchoMismatch(std::span<const unsigned char> sent, const unsigned char* echo) {
    for (int i = 0; i < static_cast<int>(sent.size()); ++i) {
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
    : TransferEngine(TransferProfiles::UpsSerial(), events, control),
      m_link(link),
      m_comPort(comPort),
      m_pace(std::chrono::seconds(ECHO_TIMEOUT_SECONDS)) {}

bool UpsSerialTransfer::SendFrames(std::span<const unsigned char> record) {
    if (m_control.Aborted(m_events)) {
        return false;
    }
    const unsigned address = record[1] * 256U + record[2];
    const std::vector<unsigned char> frame = Profile().DataFrame(address, &record[TransferProfile::RECORD_HEAD], 0);
    const std::span<const unsigned char> data = std::span(frame).subspan(TransferProfile::RECORD_HEAD);
    const int frameSize = static_cast<int>(frame.size());
    const std::string where = "frame " + std::to_string(++m_recordsSent) + " at " + HexNumber(address, 4);
    if (!InStep(std::chrono::milliseconds(0), where)) {
        return false;
    }
    const Clock::time_point sent = Clock::now();
    m_link.Write(frame.data(), frameSize);
    if (m_link.WriteFailed()) {
        m_events.Detail(SerialWriteFailureDetail(where, m_link, frameSize));
        return false;
    }
    m_sent.Add(frame);
    std::vector<unsigned char> echo(data.size());
    if (!m_link.ReadExact(echo.data(), static_cast<int>(echo.size()), ECHO_TIMEOUT_SECONDS)) {
        m_events.Line("Read report error");
        const LinkFault fault = m_link.LastFault();
        m_events.Detail(where + ": the " + std::to_string(echo.size()) + "-byte echo did not come" +
                        (fault.kind == LinkFault::Kind::TimedOut ? " within 8 s" : ": " + fault.Describe()));
        return false;
    }
    m_pace.Took(Clock::now() - sent);
    m_lastAnswer = "the echo of " + where;
    if (const int at = EchoMismatch(data, echo.data()); at >= 0) {
        m_events.Line(Profile().texts.firstFrameRefused);
        m_events.Detail(where + ": the echo differs at data byte " + std::to_string(at) + " (sent " +
                        HexNumber(data[static_cast<std::size_t>(at)], 2) + ", got " +
                        HexNumber(echo[static_cast<std::size_t>(at)], 2) + ")");
        return false;
    }
    m_events.Line(Profile().texts.frameAccepted);
    return true;
}

// The last frame's answer is its own only when nothing follows it; a stop
// that came meanwhile keeps the end frame back.
bool UpsSerialTransfer::SendEndFrame() {
    const std::vector<unsigned char> end = Profile().EndFrame();
    const int endSize = static_cast<int>(end.size());
    if (!InStep(m_pace.QuietAfterLast(), "the end frame") || m_control.Aborted(m_events)) {
        return false;
    }
    m_link.Write(end.data(), endSize);
    if (m_link.WriteFailed()) {
        m_events.Detail(SerialWriteFailureDetail("the end frame", m_link, endSize));
        return false;
    }
    if (!m_link.Drain()) {
        m_events.Detail("the end frame did not leave the port: " + m_link.LastFault().Describe());
        return false;
    }
    return true;
}

// The bytes it finds are taken off the line and shown in the detail. Data frames pass a wait of
// zero, which adds no delay between them; only the end frame asks for a real quiet period.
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

// TransferRun calls this on each of its failing paths, a cancel and an unsent end frame included,
// so it can run before any frame was sent.
void UpsSerialTransfer::AfterFailure() { RestoreConsoleRate(); }

void UpsSerialTransfer::RestoreConsoleRate() {
    // Closed first because the rate is set by opening the port.
    m_link.Close();
    m_link.Open(m_comPort, CONSOLE_BAUD);
}

