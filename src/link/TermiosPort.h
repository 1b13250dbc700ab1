#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/UniqueFd.h"

// One serial device opened for our sole use: raw 8N1 at a fixed speed, no
// flow control, non-blocking. All waiting is poll() against a deadline on the
// monotonic clock. A device that vanishes (hang-up, I/O error) is reported as
// LineGone so that callers stop waiting at once.
class TermiosPort {
public:
    using Clock = std::chrono::steady_clock;

    enum class Wait { Ready, TimedOut, LineGone };

    // The termios speed of a standard baud rate; nothing for any other rate.
    static std::optional<speed_t> SpeedForBaud(int baud);

    // Opens `device` exclusively and sets it up, or gives nothing: not
    // there, not a terminal, in use elsewhere, or settings that did not take.
    static std::unique_ptr<TermiosPort> Open(const std::string& device, int baud);

    ~TermiosPort();
    TermiosPort(const TermiosPort&) = delete;
    TermiosPort& operator=(const TermiosPort&) = delete;

    // Bytes already received, at most `limit`, without waiting: the count
    // (0 when none are queued), or -1 when the line is gone.
    int ReadQueued(unsigned char* buffer, int limit);
    // Until bytes can be read or the deadline passes.
    Wait WaitReadable(Clock::time_point deadline);
    // Hands one byte to the driver, waiting up to `wait` for room.
    Wait WriteOneByte(unsigned char b, std::chrono::milliseconds wait);

private:
    explicit TermiosPort(UniqueFd fd);
    bool TakeExclusiveUse();
    bool ApplyLineSettings(speed_t speed);
    Wait WaitFor(short events, Clock::time_point deadline);

    UniqueFd m_fd;
    bool m_exclusive = false;
};
