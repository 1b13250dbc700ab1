#pragma once

#include <chrono>

// Where a serial reader takes its bytes from: what has arrived, and a wait
// for more. TermiosPort is one; a scripted source stands in for it in the
// fuzz target.
class SerialByteSource {
public:
    using Clock = std::chrono::steady_clock;

    enum class Wait { Ready, TimedOut, LineGone, Interrupted };

    virtual ~SerialByteSource() = default;

    // Bytes already received, at most `limit`, without waiting: the count
    // (0 when none are queued), or -1 when the line is gone.
    virtual int ReadQueued(unsigned char* buffer, int limit) = 0;
    // Until bytes can be read or the deadline passes.
    virtual Wait WaitReadable(Clock::time_point deadline) = 0;
    // The errno of the last failure that had one.
    virtual int LastError() const = 0;
};
