/*
 * Waits in a single poll on the device and, if given, the interrupter, then ranks what came back:
 * interruption first, then loss of the device, then readiness.
 */
#include "base/FdWait.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

FdWait WaitForFd(int fd, short events, std::chrono::steady_clock::time_point deadline, int interruptFd) {
    for (;;) {
        // Rounded up, so 0.4 ms left waits 1 ms instead of ending early. A passed deadline is
        // clamped to 0, since a negative time-out would make poll wait forever.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        std::array<pollfd, 2> entries{{{fd, events, 0}, {interruptFd, POLLIN, 0}}};
        const nfds_t count = interruptFd >= 0 ? 2 : 1;
        const int ready = ::poll(entries.data(), count, static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX)));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FdWait::Gone;
        }
        if (count == 2 && entries[1].revents != 0) {
            return FdWait::Interrupted;
        }
        if (ready == 0) {
            return FdWait::TimedOut;
        }
        const short revents = entries[0].revents;
        if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return FdWait::Gone;
        }
        return (revents & events) != 0 ? FdWait::Ready : FdWait::TimedOut;
    }
}
