#include "devsim/TerminalWaits.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <thread>

namespace devsim {

namespace {

using Clock = std::chrono::steady_clock;

// The line discipline hands received bytes over in one piece almost always;
// should a count arrive in parts, this is the pause before looking again.
constexpr std::chrono::milliseconds QUEUE_RECHECK{1};

// poll() for `events` until the deadline; the revents, 0 at the deadline.
// Unlike a wait that gives up at a hang-up, this reports POLLIN next to
// POLLHUP, so what a closing end wrote last is still taken.
short PollUntil(int fd, short events, Clock::time_point deadline) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX)));
        if (ready > 0) {
            return entry.revents;
        }
        if (ready == 0 || errno != EINTR) {
            return 0;
        }
    }
}

}  // namespace

std::string ReadFor(int fd, std::size_t count, std::chrono::milliseconds wait) {
    const Clock::time_point deadline = Clock::now() + wait;
    std::string received;
    char chunk[256];
    while (received.size() < count) {
        if ((PollUntil(fd, POLLIN, deadline) & POLLIN) == 0) {
            break;  // the deadline, or the other end closed with nothing left
        }
        const std::size_t wanted = std::min(sizeof chunk, count - received.size());
        const ssize_t n = ::read(fd, chunk, wanted);
        if (n > 0) {
            received.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return received;
}

Room WaitForRoom(int fd, int stopFd, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return Room::TimedOut;
        }
        std::array<pollfd, 2> waits{{{stopFd, POLLIN, 0}, {fd, POLLOUT, 0}}};
        const int ready = ::poll(waits.data(), waits.size(), static_cast<int>(std::min<decltype(left)>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready > 0 && waits[0].revents != 0) {
            return Room::Stopped;
        }
        return ready == 0 ? Room::TimedOut : Room::Free;
    }
}

bool WaitForQueued(int fd, int count, std::chrono::milliseconds wait) {
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, FIONREAD, &queued) != 0) {
            return false;
        }
        if (queued >= count) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        if (queued == 0) {
            if ((PollUntil(fd, POLLIN, deadline) & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                return false;
            }
        } else {
            std::this_thread::sleep_for(QUEUE_RECHECK);
        }
    }
}

}  // namespace devsim
