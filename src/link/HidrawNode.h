#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "base/UniqueFd.h"
#include "link/LinkFault.h"

// One opened hidraw node, held for our sole use (an advisory lock that
// another copy of the tool sees). A real node moves whole reports: one
// write() is one output report, one read() one input report. A terminal in
// its place (the fake root's pseudo-terminal) is a byte stream, so a report
// is gathered from as many reads as it takes. Every wait is poll() against a
// deadline on the monotonic clock and the link's interrupter; a hang-up or
// error on the node ends it at once.
class HidrawNode {
public:
    using Clock = std::chrono::steady_clock;

    // Read and write, non-blocking, locked; nothing when the node cannot be
    // opened (missing, not a character device, no permission, held by
    // another), with errno in `error`.
    static std::optional<HidrawNode> Open(const std::filesystem::path& node, int& error);

    // Writes the whole report with one write() before the deadline.
    LinkFault::Kind WriteReport(std::span<const unsigned char> report, Clock::time_point deadline, int interruptFd,
                                int& error);

    // When a read must begin and end: the first byte of a report must come
    // by `start`; on a stream, the rest of a report that began by `finish`.
    struct ReadDeadlines {
        Clock::time_point start;
        Clock::time_point finish;
    };

    // Reads one report into `report` (at most its size): the byte count, or 0
    // with `fault` set when none came. On a stream, a report is complete only
    // when `report` is full.
    std::size_t ReadReport(std::span<unsigned char> report, ReadDeadlines deadlines, int interruptFd,
                           LinkFault& fault);

    // Drops whatever the device sent that nobody read yet, without waiting.
    void DiscardQueued();
    // The node's descriptor, for a watch that sees it hang up.
    int Fd() const { return m_fd.Get(); }
    // Drops whatever the device sent that nobody read yet, without waiting;
    // `dropped` (may be empty) sees each piece read and thrown away.
    void DiscardQueued(const std::function<void(std::span<const unsigned char>)>& dropped = {});

    // errno for a node that is not a character device.
    static constexpr int NOT_A_DEVICE = ENODEV;

private:
    HidrawNode(UniqueFd fd, bool stream) : m_fd(std::move(fd)), m_stream(stream) {}

    // One read() after the node turned readable: bytes read, 0 for none yet,
    // nothing when the node is gone (errno in `error`).
    std::optional<std::size_t> ReadOnce(std::span<unsigned char> into, int& error);

    UniqueFd m_fd;
    bool m_stream = false;
};
