/*
 * Turns SIGTERM and SIGINT into a descriptor that poll() can wait on. Nothing here reads it, so a
 * stop seen once is seen by each later wait, and Requested is simply a wait of no length.
 */
#include "StopSignal.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

StopSignal::StopSignal() {
    // A signal ignored by disposition (as a shell does for background jobs)
    // would never reach the descriptor.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    const sigset_t set = StopSignals();
    // Blocked before the descriptor exists: unblocked, the default action would end the process
    // instead.
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "sigprocmask");
    }
    m_fd.Reset(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!m_fd.IsValid()) {
        throw std::system_error(errno, std::generic_category(), "signalfd");
    }
}

bool StopSignal::Requested() const {
    return WaitFor(std::chrono::milliseconds(0));
}

bool StopSignal::WaitFor(std::chrono::milliseconds duration) const {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (true) {
        // Rounded up, so that 0.4 ms left waits 1 ms instead of ending early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{m_fd.Get(), POLLIN, 0};
        // A negative timeout would make poll() wait forever, hence the floor of 0.
        const int ready = poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}
