#include "HidTransport.h"

#include <algorithm>

HidTransport::HidTransport(int inputLength, int outputLength, int chunk)
    : m_inputDataLength(static_cast<std::size_t>(inputLength - 1)),
      m_outputLength(static_cast<std::size_t>(outputLength)),
      m_chunk(static_cast<std::size_t>(chunk)) {}

std::vector<std::string> HidTransport::Receive(std::span<const char> bytes) {
    std::vector<std::string> commands;
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), m_outputLength - m_partialReport.size());
        m_partialReport.append(bytes.data(), take);
        bytes = bytes.subspan(take);
        if (m_partialReport.size() == m_outputLength) {
            if (auto command = TakeReport(m_partialReport)) {
                commands.push_back(std::move(*command));
            }
            m_partialReport.clear();
        }
    }
    return commands;
}

// Byte 0 is the report ID. Zero bytes are the fill behind a chunk, and
// whatever follows the CR in its report belongs to no command.
std::optional<std::string> HidTransport::TakeReport(std::span<const char> report) {
    for (const char byte : report.subspan(1)) {
        if (byte == '\0') {
            continue;
        }
        if (auto command = m_command.Add(byte)) {
            return command;
        }
    }
    return std::nullopt;
}

std::vector<std::string> HidTransport::Frame(const std::string& answer) const {
    std::vector<std::string> reports;
    for (std::size_t at = 0; at < answer.size(); at += m_chunk) {
        std::string report = answer.substr(at, m_chunk);
        report.resize(m_inputDataLength, '\0');
        reports.push_back(std::move(report));
    }
    return reports;
}
