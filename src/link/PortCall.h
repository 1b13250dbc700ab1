#pragma once

#include <functional>

// One thing a serial port did to its device. A hook that receives them in
// order shows, for instance, that no settings change or close ever follows a
// write before the output queue drained.
struct PortCall {
    enum class Kind {
        Wrote,         // bytes handed to the driver (`count`)
        Drained,       // the output queue was empty and the line took bytes
        NotDrained,    // the wait for the queue gave up (`count`: bytes written since the last drain)
        Discarded,     // what was still queued was thrown away (`count` as above)
        SetNow,        // settings applied at once
        SetAfterDrain, // settings applied once the driver sent what it held
        Closed,        // the descriptor was closed
    };
    Kind kind;
    int count = 0;
};

using PortCallHook = std::function<void(const PortCall&)>;

// What a port takes its driver's count of queued output to be, given the
// port's descriptor and the count the driver reported. The port only asks
// whether the queue is empty: the count is no measure of bytes on the line
// (cdc-acm counts whole transfer buffers, 30720 bytes for a 4-byte command;
// a pseudo-terminal always reports none). Tests play such a driver with it.
using OutputQueueReport = std::function<int(int fd, int reported)>;
