#pragma once

#include <chrono>
#include <optional>

#include "base/Event.h"
#include "cli/ProgressLine.h"

// A firmware transfer's progress events as progress lines: the frames sent
// of all (where the events count them), the percent, and the time left
// from the pace since the transfer began.
class TransferProgress {
public:
    using Clock = std::chrono::system_clock;

    // The line for a step of the bar; nothing for the event that takes the
    // bar away (its text is empty), which also ends this transfer.
    std::optional<ProgressLine> Take(const ProgressEvent& event, Clock::time_point time);

private:
    std::optional<Clock::time_point> m_began;
};
