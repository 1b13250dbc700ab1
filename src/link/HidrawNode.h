#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>

#include "base/UniqueFd.h"

// One opened hidraw node. A real node moves whole reports: one write() is one
// output report, one read() one input report. A terminal in its place (the
// fake root's pseudo-terminal) is a byte stream, so a report is gathered
// from as many reads as it takes. Every wait is poll() against a deadline on
// the monotonic clock; a hang-up or error on the node ends it at once.
class HidrawNode {
public:
    using Clock = std::chrono::steady_clock;

    // Read and write, non-blocking; nothing when the node cannot be opened
    // (missing, a directory, no permission).
    static std::optional<HidrawNode> Open(const std::filesystem::path& node);

    // Writes the whole report with one write(): true when all of it went out
    // before the deadline.
    bool WriteReport(std::span<const unsigned char> report, Clock::time_point deadline);

    // Reads one report into `report` (at most its size): the byte count, or 0
    // when none came before the deadline or the node is gone. On a stream,
    // a report is complete only when `report` is full.
    std::size_t ReadReport(std::span<unsigned char> report, Clock::time_point deadline);

private:
    HidrawNode(UniqueFd fd, bool stream) : m_fd(std::move(fd)), m_stream(stream) {}

    // One read() after the node turned readable: bytes read, 0 for none yet,
    // nothing when the node is gone.
    std::optional<std::size_t> ReadOnce(std::span<unsigned char> into);

    UniqueFd m_fd;
    bool m_stream = false;
};
