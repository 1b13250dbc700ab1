/*
 * Buffers bytes until a CR; a CR alone yields an empty command, not nullopt.
 */
#include "CommandAssembler.h"

#include <utility>

std::optional<std::string> CommandAssembler::Add(char byte) {
    if (byte == '\r') {
        return std::exchange(m_pending, {});
    }
    if (m_pending.size() < MAX_LENGTH) {
        m_pending += byte;
    }
    return std::nullopt;
}
