/*
 * Opens a hidraw node under an exclusive lock and moves reports through its non-blocking
 * descriptor. Open finds out whether the node is a terminal, and ReadReport uses that to choose
 * between taking one read as a report and gathering bytes until the buffer is full. Reads and
 * writes first wait in WaitForFd, whose outcome FaultOf turns into a link fault; DiscardQueued
 * skips that wait.
 */
#include "link/HidrawNode.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "base/FdWait.h"

namespace {

LinkFault::Kind FaultOf(FdWait wait) {
    switch (wait) {
        case FdWait::Ready:
            return LinkFault::Kind::None;
        case FdWait::TimedOut:
            return LinkFault::Kind::TimedOut;
        case FdWait::Interrupted:
            return LinkFault::Kind::Interrupted;
        case FdWait::Gone:
            break;
    }
    return LinkFault::Kind::Gone;
}

}  // namespace

std::optional<HidrawNode> HidrawNode::Open(const std::filesystem::path& node, int& error) {
    // O_NOCTTY: the fake root's node is a terminal, and it must never become
    // the controlling terminal of the tool.
    UniqueFd fd(::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.IsValid()) {
        error = errno;
        return std::nullopt;
    }
    struct stat status {};
    // Checked on the descriptor, not the path, so the answer holds for the very object that was
    // opened.
    if (::fstat(fd.Get(), &status) != 0 || !S_ISCHR(status.st_mode)) {
        error = NOT_A_DEVICE;  // a regular file (or a link to one) is no device
        return std::nullopt;
    }
    int locked = 0;
    do {
        // LOCK_NB makes a node held elsewhere fail at once with EWOULDBLOCK instead of blocking
        // here.
        locked = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        error = errno;
        return std::nullopt;
    }
    const bool stream = ::isatty(fd.Get()) == 1;
    return HidrawNode(std::move(fd), stream);
}

LinkFault::Kind HidrawNode::WriteReport(std::span<const unsigned char> report, Clock::time_point deadline,
                                        int interruptFd, int& error) {
    for (;;) {
        const FdWait room = WaitForFd(m_fd.Get(), POLLOUT, deadline, interruptFd);
        if (room != FdWait::Ready) {
            return FaultOf(room);
        }
        const ssize_t n = ::write(m_fd.Get(), report.data(), report.size());
        if (n >= 0) {
            // A short write is not resumed, since the rest would go out as a report of its own: 63
            // of 64 bytes taken counts as Gone, with `error` left as it was.
            return static_cast<std::size_t>(n) == report.size() ? LinkFault::Kind::None : LinkFault::Kind::Gone;
        }
        if (errno == ETIMEDOUT) {
            // usbhid gives a device 5 s to take an output report on its
            // interrupt endpoint: one that takes none is there, and deaf.
            error = errno;
            return LinkFault::Kind::TimedOut;
        }
        // EINTR and EAGAIN go back to the wait under the same deadline, so retries never add time.
        if (errno != EINTR && errno != EAGAIN) {
            error = errno;
            return LinkFault::Kind::Gone;
        }
    }
}

std::size_t HidrawNode::ReadReport(std::span<unsigned char> report, ReadDeadlines deadlines, int interruptFd,
                                   LinkFault& fault) {
    std::size_t got = 0;
    while (got < report.size()) {
        // A report begun on a stream is read whole, or its rest would pass
        // for the start of the next one.
        const FdWait readable =
            WaitForFd(m_fd.Get(), POLLIN, got == 0 ? deadlines.start : deadlines.finish, interruptFd);
        if (readable != FdWait::Ready) {
            fault = LinkFault{FaultOf(readable), 0};
            return 0;
        }
        int error = 0;
        const std::optional<std::size_t> n = ReadOnce(report.subspan(got), error);
        if (!n) {
            fault = LinkFault{LinkFault::Kind::Gone, error};
            return 0;
        }
        // A 64-byte report that reaches a stream as 40 and 24 bytes takes `got` from 0 to 40 to
        // 64; if the 24 miss `finish`, the 40 are given up and 0 is returned. A count of 0 just
        // waits again.
        got += *n;
        if (!m_stream && got > 0) {
            return got;
        }
    }
    return got;
}

void HidrawNode::DiscardQueued(const std::function<void(std::span<const unsigned char>)>& dropped) {
    std::array<unsigned char, 256> sink{};
    int error = 0;
    for (;;) {
        const std::optional<std::size_t> n = ReadOnce(sink, error);
        // An empty queue and a lost node both end the loop, and the caller is not told which.
        if (!n || *n == 0) {
            return;
        }
        if (dropped) {
            dropped(std::span<const unsigned char>(sink).first(*n));
        }
    }
}

std::optional<std::size_t> HidrawNode::ReadOnce(std::span<unsigned char> into, int& error) {
    for (;;) {
        const ssize_t n = ::read(m_fd.Get(), into.data(), into.size());
        if (n > 0) {
            return static_cast<std::size_t>(n);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return 0;
        }
        // Zero bytes means end of file, which sets no errno, so `error` becomes 0.
        error = n < 0 ? errno : 0;
        return std::nullopt;
    }
}
