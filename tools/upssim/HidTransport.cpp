#include "HidTransport.h"

#include <algorithm>

namespace {

// The size bytes that begin a frame: 0x10 for data frames and the UPS's end
// frame, 0x07 for the card's end frame.
bool BeginsFrame(char byte) {
    return byte == '\x10' || byte == '\x07';
}

}  // namespace

HidTransport::HidTransport(int inputLength, int outputLength, int chunk, bool reportIdOnWire)
    : m_inputDataLength(static_cast<std::size_t>(inputLength - 1)),
      m_outputLength(static_cast<std::size_t>(std::max(outputLength - (reportIdOnWire ? 0 : 1), 0))),
      m_idBytes(reportIdOnWire ? 1 : 0),
      m_chunk(static_cast<std::size_t>(chunk)) {}

void HidTransport::Feed(std::span<const char> bytes) {
    m_pending.append(bytes.data(), bytes.size());
}

std::optional<Message> HidTransport::Next(Framing framing) {
    if (m_outputLength < 1 + m_idBytes) {
        m_pending.clear();  // a device without output reports takes nothing
        return std::nullopt;
    }
    while (m_pending.size() >= m_outputLength) {
        const std::string report = m_pending.substr(0, m_outputLength);
        m_pending.erase(0, m_outputLength);
        const std::span<const char> data = std::span(report).subspan(m_idBytes);
        if (framing == Framing::Transfer && BeginsFrame(data.front())) {
            return Message{Message::Kind::Frame, std::string(data.data(), std::min(data.size(), FRAME_SIZE))};
        }
        if (auto command = TakeCommandReport(data)) {
            return Message{Message::Kind::Command, std::move(*command)};
        }
    }
    return std::nullopt;
}

// Zero bytes are the fill behind a chunk, and whatever follows the CR in its
// report belongs to no command.
std::optional<std::string> HidTransport::TakeCommandReport(std::span<const char> data) {
    for (const char byte : data) {
        if (byte == '\0') {
            continue;
        }
        if (auto command = m_command.Add(byte)) {
            return command;
        }
    }
    return std::nullopt;
}

void HidTransport::DropPartial() {
    m_pending.clear();
    m_command.Clear();
}

std::vector<std::string> HidTransport::Frame(const std::string& answer) const {
    std::vector<std::string> reports;
    if (m_chunk == 0) {
        return reports;  // input reports without data bytes carry no answer
    }
    for (std::size_t at = 0; at < answer.size(); at += m_chunk) {
        std::string report = answer.substr(at, m_chunk);
        report.resize(m_inputDataLength, '\0');
        reports.push_back(std::move(report));
    }
    return reports;
}
