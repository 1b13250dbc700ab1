#pragma once

#include <functional>

// One thing a serial port did to its device. A hook that receives them in
// order shows, for instance, that no settings change or close ever follows a
// write before the output queue drained.
struct PortCall {
    enum class Kind {
        Wrote,         // bytes handed to the driver (`count`)
        Drained,       // the output queue was empty and the line took bytes
        NotDrained,    // the wait for the queue gave up (`count` bytes still queued)
        Discarded,     // what was still queued was thrown away
        SetNow,        // settings applied at once
        SetAfterDrain, // settings applied once the driver sent what it held
        Closed,        // the descriptor was closed
    };
    Kind kind;
    int count = 0;
};

using PortCallHook = std::function<void(const PortCall&)>;
