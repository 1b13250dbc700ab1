/*
 * Remembers the slowest answer of a transfer and derives from it the wait before the end frame.
 */
#include "protocol/AnswerPace.h"

#include <algorithm>

void AnswerPace::Took(Clock::duration answer) { m_slowest = std::max(m_slowest, answer); }

std::chrono::milliseconds AnswerPace::QuietAfterLast() const {
    const auto quiet = std::chrono::ceil<std::chrono::milliseconds>(QUIET_FACTOR * m_slowest);
    // Capping the floor at m_longest keeps the bounds of std::clamp in order. A slowest answer of
    // 3 ms gives 6 ms, raised to 10.
    return std::clamp(quiet, std::min(QUIET_FLOOR, m_longest), m_longest);
}
