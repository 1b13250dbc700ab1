#pragma once

#include <optional>
#include <string>

// Gathers the bytes of one command up to its CR. A command that never ends
// is kept to its first MAX_LENGTH bytes, so memory stays bounded.
class CommandAssembler {
public:
    static constexpr std::size_t MAX_LENGTH = 4096;

    // The finished command (without its CR) when byte is the CR.
    std::optional<std::string> Add(char byte);
    // Forgets a command begun but not finished.
    void Clear() { m_pending.clear(); }

private:
    std::string m_pending;
};
