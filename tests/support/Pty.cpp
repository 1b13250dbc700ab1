/*
 * Opens a pseudo-terminal pair and moves bytes over its non-blocking master, with waits bounded by
 * a deadline. The calls turn their duration into a fixed end time on the steady clock, then
 * alternate between trying the transfer and polling until that end. Partial writes and reads
 * therefore share one time budget instead of restarting it. ReadFor, WaitReadable and
 * WaitForQueued take a bare descriptor, so they also serve the slave side.
 */
#include "Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The line discipline hands received bytes over in one piece almost always;
// should a count arrive in parts, this is the pause before looking again.
constexpr std::chrono::milliseconds QUEUE_RECHECK{1};

int MillisecondsUntil(Clock::time_point deadline) {
    // Rounds up: with 0.4 ms left poll() gets 1, not 0, which would make callers spin through the
    // last fraction. A deadline already past gives 0, a look without waiting.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// poll() for `events` until the deadline; the revents, 0 at the deadline.
short PollUntil(int fd, short events, Clock::time_point deadline) {
    pollfd entry{fd, events, 0};
    for (;;) {
        // The remaining time is computed anew on each pass, so interrupting signals cannot stretch
        // the wait.
        const int ready = ::poll(&entry, 1, MillisecondsUntil(deadline));
        if (ready > 0) {
            return entry.revents;
        }
        // A poll() failure other than an interruption is reported like a passed deadline.
        if (ready == 0 || errno != EINTR) {
            return 0;
        }
    }
}

}  // namespace

Pty::Pty() {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal; O_CLOEXEC keeps
    // it out of programs the test executes.
    m_master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!m_master.IsValid() || ::grantpt(Master()) != 0 || ::unlockpt(Master()) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    char name[128] = {};
    // Raw mode stops the line discipline from echoing, translating or holding back bytes until a
    // newline. O_NONBLOCK makes a full or empty line return EAGAIN, leaving the waiting to poll()
    // and its deadline.
    if (::ptsname_r(Master(), name, sizeof name) != 0 || !MakeRaw(Master()) ||
        ::fcntl(Master(), F_SETFL, ::fcntl(Master(), F_GETFL) | O_NONBLOCK) != 0) {
        throw std::runtime_error("pseudo-terminal not usable");
    }
    m_slavePath = name;
}

UniqueFd Pty::OpenSlave() const {
    return UniqueFd(::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

bool Pty::Send(std::string_view bytes, std::chrono::milliseconds deadline) const {
    const Clock::time_point end = Clock::now() + deadline;
    // Writing comes before waiting, so a zero deadline still sends what fits at once. Empty input
    // succeeds immediately.
    while (!bytes.empty()) {
        const ssize_t n = ::write(Master(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if ((PollUntil(Master(), POLLOUT, end) & POLLOUT) == 0) {
            // Reached at the deadline, or when poll() reports an error or hangup without room to
            // write.
            return false;
        }
    }
    return true;
}

std::string Pty::Receive(std::size_t count, std::chrono::milliseconds deadline) const {
    return ReadFor(Master(), count, deadline);
}

bool MakeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        return false;
    }
    ::cfmakeraw(&settings);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

bool WaitReadable(int fd, std::chrono::milliseconds deadline) {
    // A hangup or error counts as readable too, because any reported event ends the wait.
    return PollUntil(fd, POLLIN, Clock::now() + deadline) != 0;
}

std::string ReadFor(int fd, std::size_t count, std::chrono::milliseconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    std::string received;
    char chunk[256];
    while (received.size() < count) {
        // POLLIN is tested rather than POLLHUP, so bytes left behind by a closed end are still
        // read.
        const short revents = PollUntil(fd, POLLIN, end);
        if ((revents & POLLIN) == 0) {
            break;  // deadline, or the other end closed with nothing left
        }
        // Never reads beyond the request; extra bytes stay queued for the next call. For a count
        // of 300, the first read asks for at most 256, and if it gets them the next asks for 44.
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

bool WaitForQueued(int fd, int count, std::chrono::milliseconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    for (;;) {
        int queued = 0;
        // FIONREAD tells how many bytes are waiting without taking them, so a later read still
        // finds them all.
        if (::ioctl(fd, FIONREAD, &queued) != 0) {
            return false;
        }
        if (queued >= count) {
            return true;
        }
        // Checked after the count, so even a zero deadline gets one look at the queue.
        if (Clock::now() >= end) {
            return false;
        }
        // poll() can wait only while the queue is empty. With 3 of 8 bytes there it would return
        // at once each time, so the other branch sleeps briefly instead.
        if (queued == 0) {
            if ((PollUntil(fd, POLLIN, end) & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                return false;
            }
        } else {
            std::this_thread::sleep_for(QUEUE_RECHECK);
        }
    }
}
