#pragma once

#include "CommandAssembler.h"
#include "Transport.h"

// An RS232 line. On the console every line up to a CR is a command; during a
// transfer the tool sends 132-byte data frames (size byte 0x84) and a 7-byte
// end frame (0x07 ... "EOF"). An answer goes out in one write.
class SerialTransport : public Transport {
public:
    static constexpr std::size_t DATA_FRAME_SIZE = 132;
    static constexpr std::size_t END_FRAME_SIZE = 7;

    void Feed(std::span<const char> bytes) override;
    std::optional<Message> Next(Framing framing) override;
    void DropPartial() override;
    std::vector<std::string> Frame(const std::string& answer) const override;

private:
    std::string m_pending;
    CommandAssembler m_command;
};
