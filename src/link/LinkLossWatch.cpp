#include "link/LinkLossWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint32_t GONE_EVENTS = IN_DELETE | IN_MOVED_FROM;
// A pseudo-terminal whose other end closed loses its node a moment before
// it hangs up: this long the hang-up is waited for, to name it.
constexpr std::chrono::milliseconds HANG_UP_GRACE{100};
constexpr const char* HUNG_UP = "the device went away (it hung up)";

}  // namespace

LinkLossWatch::LinkLossWatch(int fd, std::filesystem::path node, OnLoss onLoss)
    : m_fd(fd),
      m_node(std::move(node)),
      m_onLoss(std::move(onLoss)),
      m_inotify(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    // Armed before the thread starts: a node removed from now on is seen.
    if (m_inotify.IsValid() && !m_node.empty()) {
        // A node named without a folder is in the working folder.
        const std::filesystem::path folder = m_node.has_parent_path() ? m_node.parent_path() : ".";
        inotify_add_watch(m_inotify.Get(), folder.c_str(), GONE_EVENTS);
    }
    m_thread = std::jthread([this] { Run(); });
}

LinkLossWatch::~LinkLossWatch() {
    m_stop.Raise();
    m_thread.join();
}

void LinkLossWatch::Run() {
    std::error_code error;
    if (!m_node.empty() && !std::filesystem::exists(std::filesystem::symlink_status(m_node, error))) {
        m_onLoss(NodeGoneReason());
        return;
    }
    for (;;) {
        // No events asked of the device: only a hang-up or an error wakes
        // this, so data that waits for a reader never does.
        std::array<pollfd, 3> entries{{{m_fd, 0, 0}, {m_stop.Fd(), POLLIN, 0}, {m_inotify.Get(), POLLIN, 0}}};
        const nfds_t count = m_inotify.IsValid() ? 3 : 2;
        if (::poll(entries.data(), count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (entries[1].revents != 0) {
            return;
        }
        if ((entries[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            m_onLoss(HUNG_UP);
            return;
        }
        if (count == 3 && entries[2].revents != 0 && NodeRemoved()) {
            m_onLoss(NodeGoneReason());
            return;
        }
    }
}

// A line that hung up loses its node too: the hang-up says more.
std::string LinkLossWatch::NodeGoneReason() const {
    return HungUp() ? HUNG_UP : "the device went away (" + m_node.string() + " was removed)";
}

bool LinkLossWatch::HungUp() const {
    pollfd entry{m_fd, 0, 0};
    return ::poll(&entry, 1, static_cast<int>(HANG_UP_GRACE.count())) == 1 &&
           (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool LinkLossWatch::NodeRemoved() {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    bool named = false;
    for (;;) {
        const ssize_t length = ::read(m_inotify.Get(), buffer.data(), buffer.size());
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof(inotify_event);
            if (event.len > 0 && m_node.filename() == name) {
                named = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    return named;
}
