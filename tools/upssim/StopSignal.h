#pragma once

#include <chrono>

#include "base/UniqueFd.h"

// SIGTERM and SIGINT as a readable descriptor (signalfd), so every wait of
// the simulator can include "stop now" without a signal handler. The signals
// stay pending, so once readable the descriptor stays readable.
class StopSignal {
public:
    StopSignal();  // throws std::system_error
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    int Fd() const { return m_fd.Get(); }
    bool Requested() const;
    // Waits for the given time; true when a stop came instead.
    bool WaitFor(std::chrono::milliseconds duration) const;

private:
    UniqueFd m_fd;
};
