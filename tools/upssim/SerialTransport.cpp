#include "SerialTransport.h"

std::vector<std::string> SerialTransport::Receive(std::span<const char> bytes) {
    std::vector<std::string> commands;
    for (const char byte : bytes) {
        if (auto command = m_command.Add(byte)) {
            commands.push_back(std::move(*command));
        }
    }
    return commands;
}

std::vector<std::string> SerialTransport::Frame(const std::string& answer) const {
    return {answer};
}
