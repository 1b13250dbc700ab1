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
    // The percent counts the record under way as done, the frames do not:
    // the time left goes by the frames, and at 100 % nothing is left.
    const std::string left =
        percent >= 100          ? std::string()
        : event.framesToSend > 0 ? ProgressLine::LeftText(elapsed, static_cast<double>(event.framesSent),
                                                         static_cast<double>(event.framesToSend))
                                 : ProgressLine::LeftText(elapsed, percent, 100);
    line.text = (event.framesToSend > 0 ? std::to_string(event.framesSent) + " of " +
                                              std::to_string(event.framesToSend) + " frames, "
                                        : std::string()) +
                std::to_string(percent) + " %" + left;
    return line;
}
