#pragma once

#include <chrono>

// The pace at which a device answers the frames of one transfer, and from it
// how long the link must stay quiet after the last answer before the end
// frame. A stray answer that was taken for a frame's own hands each later
// answer on to the frame after it, so that the last frame's own answer is
// left over; it comes at the device's pace, within about one answer's time
// after the last answer read. The quiet is twice the slowest answer seen, so
// that a device in step is not waited on for the whole time an answer may
// take, and a late answer of the last frame still shows.
class AnswerPace {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int QUIET_FACTOR = 2;
    // A device that answered every frame within a millisecond is still given
    // this: what a loaded host's scheduler and timers add to one answer.
    static constexpr std::chrono::milliseconds QUIET_FLOOR{10};

    // `longest`: the most an answer is ever waited for, which the quiet never exceeds.
    explicit AnswerPace(std::chrono::milliseconds longest) : m_longest(longest) {}

    // One answer came this long after its frame began to go out.
    void Took(Clock::duration answer);
    // How long to listen for more after the last answer.
    std::chrono::milliseconds QuietAfterLast() const;

private:
    std::chrono::milliseconds m_longest;
    Clock::duration m_slowest{};
};
