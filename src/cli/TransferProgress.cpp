#include "cli/TransferProgress.h"

#include <algorithm>

std::optional<ProgressLine> TransferProgress::Take(const ProgressEvent& event, Clock::time_point time) {
    if (event.text.empty()) {
        m_began.reset();
        return std::nullopt;
    }
    if (!m_began) {
        m_began = time;
    }
    const std::chrono::duration<double> elapsed = time - *m_began;
    const int percent = std::clamp(event.percent, 0, 100);
    ProgressLine line{percent, {}};
    if (event.framesToSend > 0) {
        line.text = std::to_string(event.framesSent) + " of " + std::to_string(event.framesToSend) + " frames, " +
                    std::to_string(percent) + " %" +
                    ProgressLine::LeftText(elapsed, static_cast<double>(event.framesSent),
                                           static_cast<double>(event.framesToSend));
    } else {
        line.text = std::to_string(percent) + " %" + ProgressLine::LeftText(elapsed, percent, 100);
    }
    return line;
}
