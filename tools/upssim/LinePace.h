#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

// The time bytes take on one direction of an RS232 line at its rate: ten bits
// a byte (start bit, 8 data bits, stop bit: the framing the tool sets). Bytes
// given while the line is still busy follow the ones before them.
class LinePace {
public:
    using Clock = std::chrono::steady_clock;
    // Bytes move in pieces of about this long on the line, at least one byte.
    static constexpr std::chrono::milliseconds PIECE{10};

    // How many bytes go in one piece at `baud`.
    static std::size_t PieceBytes(int baud);

    // When `count` bytes given at `now` have gone through at `baud`; nothing
    // at a rate the line does not tell (below 1 baud).
    std::optional<Clock::time_point> Carry(std::size_t count, int baud, Clock::time_point now = Clock::now());

private:
    Clock::time_point m_busyUntil{};
};
