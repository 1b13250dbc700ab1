#include "link/HidrawNode.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/FdWait.h"

std::optional<HidrawNode> HidrawNode::Open(const std::filesystem::path& node) {
    // O_NOCTTY: the fake root's node is a terminal, and it must never become
    // the controlling terminal of the tool.
    UniqueFd fd(::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.IsValid()) {
        return std::nullopt;
    }
    const bool stream = ::isatty(fd.Get()) == 1;
    return HidrawNode(std::move(fd), stream);
}

bool HidrawNode::WriteReport(std::span<const unsigned char> report, Clock::time_point deadline) {
    for (;;) {
        if (WaitForFd(m_fd.Get(), POLLOUT, deadline) != FdWait::Ready) {
            return false;
        }
        const ssize_t n = ::write(m_fd.Get(), report.data(), report.size());
        if (n >= 0) {
            return static_cast<std::size_t>(n) == report.size();
        }
        if (errno != EINTR && errno != EAGAIN) {
            return false;
        }
    }
}

std::size_t HidrawNode::ReadReport(std::span<unsigned char> report, Clock::time_point deadline) {
    std::size_t got = 0;
    while (got < report.size()) {
        if (WaitForFd(m_fd.Get(), POLLIN, deadline) != FdWait::Ready) {
            return 0;
        }
        const std::optional<std::size_t> n = ReadOnce(report.subspan(got));
        if (!n) {
            return 0;
        }
        got += *n;
        if (!m_stream && got > 0) {
            return got;
        }
    }
    return got;
}

std::optional<std::size_t> HidrawNode::ReadOnce(std::span<unsigned char> into) {
    const ssize_t n = ::read(m_fd.Get(), into.data(), into.size());
    if (n > 0) {
        return static_cast<std::size_t>(n);
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return 0;
    }
    return std::nullopt;
}
