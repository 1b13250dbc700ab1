#include "LinePace.h"

#include <algorithm>

namespace {

constexpr std::chrono::nanoseconds::rep BITS_PER_BYTE = 10;
constexpr std::chrono::nanoseconds::rep NANOSECONDS_PER_SECOND = 1'000'000'000;

std::chrono::nanoseconds ByteTime(int baud) {
    return std::chrono::nanoseconds(BITS_PER_BYTE * NANOSECONDS_PER_SECOND / baud);
}

}  // namespace

std::size_t LinePace::PieceBytes(int baud) {
    if (baud <= 0) {
        return 1;
    }
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::chrono::nanoseconds(PIECE) / ByteTime(baud)));
}

std::optional<LinePace::Clock::time_point> LinePace::Carry(std::size_t count, int baud, Clock::time_point now) {
    if (baud <= 0) {
        return std::nullopt;
    }
    // A piece that follows the one before within a piece's time follows it on
    // the line: the time a wait overslept is not lost to the line's rate.
    const Clock::time_point start = now - m_busyUntil <= PIECE ? m_busyUntil : now;
    m_busyUntil = start + ByteTime(baud) * static_cast<std::chrono::nanoseconds::rep>(count);
    return m_busyUntil;
}
