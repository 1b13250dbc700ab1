#pragma once

#include <cstddef>

#include "CommandAssembler.h"
#include "Transport.h"

// HID reports. The tool writes output reports of exactly outputLength bytes:
// report ID, data, zero fill. Over a pseudo-terminal the device gets them
// whole; a real HID device without report IDs never sees the ID byte, as
// the host takes it off (`reportIdOnWire` false). On the console a command is
// the data of one or more reports up to the first CR; during a transfer each
// report carries one 16-byte frame. Answers go back as input reports of
// inputLength - 1 bytes, since a device without report IDs sends none: at
// most chunk answer bytes each, then zero fill.
class HidTransport : public Transport {
public:
    static constexpr std::size_t FRAME_SIZE = 16;

    HidTransport(int inputLength, int outputLength, int chunk, bool reportIdOnWire = true);

    void Feed(std::span<const char> bytes) override;
    std::optional<Message> Next(Framing framing) override;
    void DropPartial() override;
    std::vector<std::string> Frame(const std::string& answer) const override;

private:
    std::optional<std::string> TakeCommandReport(std::span<const char> data);

    std::size_t m_inputDataLength;
    std::size_t m_outputLength;  // as the device gets a report
    std::size_t m_idBytes;
    std::size_t m_chunk;
    std::string m_pending;
    CommandAssembler m_command;
};
