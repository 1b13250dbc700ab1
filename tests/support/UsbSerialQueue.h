#pragma once

#include <poll.h>

// A USB serial driver counts its output queue in whole transfer buffers:
// cdc-acm reports this for a 4-byte command that a device reading nothing
// leaves queued. A pseudo-terminal always reports none; these play such a
// driver on one, in the tests' own process or preloaded into a program.
inline constexpr int USB_WHOLE_BUFFERS_QUEUED = 30720;

// What such a driver reports for the terminal `fd`, whose own count is
// `reported`: whole buffers while the line takes no byte (its other side
// stopped it with tcflow(TCOOFF)), else what the terminal said.
inline int UsbSerialQueueReport(int fd, int reported) {
    pollfd entry{fd, POLLOUT, 0};
    const bool takesBytes = ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT) != 0;
    return takesBytes ? reported : USB_WHOLE_BUFFERS_QUEUED;
}
