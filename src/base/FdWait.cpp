#include "base/FdWait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

FdWait WaitForFd(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX)));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FdWait::Gone;
        }
        if (ready == 0) {
            return FdWait::TimedOut;
        }
        if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return FdWait::Gone;
        }
        return (entry.revents & events) != 0 ? FdWait::Ready : FdWait::TimedOut;
    }
}
