#pragma once

#include <cstddef>

#include "CommandAssembler.h"
#include "Transport.h"

// HID reports over the pseudo-terminal. The tool writes output reports of
// exactly outputLength bytes: report ID, data, zero fill; a command is the
// data of one or more reports up to the first CR. Answers go back as input
// reports of inputLength - 1 bytes, since a device without report IDs sends
// none: at most chunk answer bytes each, then zero fill.
class HidTransport : public Transport {
public:
    HidTransport(int inputLength, int outputLength, int chunk);

    std::vector<std::string> Receive(std::span<const char> bytes) override;
    std::vector<std::string> Frame(const std::string& answer) const override;

private:
    std::optional<std::string> TakeReport(std::span<const char> report);

    std::size_t m_inputDataLength;
    std::size_t m_outputLength;
    std::size_t m_chunk;
    std::string m_partialReport;
    CommandAssembler m_command;
};
