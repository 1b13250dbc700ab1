#pragma once

#include "CommandAssembler.h"
#include "Transport.h"

// An RS232 line: every line up to a CR is a command; an answer goes out in
// one write.
class SerialTransport : public Transport {
public:
    std::vector<std::string> Receive(std::span<const char> bytes) override;
    std::vector<std::string> Frame(const std::string& answer) const override;

private:
    CommandAssembler m_command;
};
