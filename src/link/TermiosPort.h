#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/UniqueFd.h"
#include "link/LinkFault.h"
#include "link/SerialByteSource.h"
#include "link/SerialLockFile.h"

// One serial device opened for our sole use: raw 8N1 at a fixed speed, no
// flow control, non-blocking. Sole use means: an advisory lock, the
// terminal's exclusive mode (refused when another program set it, which
// holds even for root), and the LCK..<name> file in /var/lock that other
// serial programs honour; its own settings come back on close. All waiting
// is poll() against a deadline on the monotonic clock and an interrupter. A
// device that vanishes (hang-up, I/O error) is reported as LineGone so that
// callers stop waiting at once.
class TermiosPort : public SerialByteSource {
public:
    // The termios speed of a standard baud rate; nothing for any other rate.
    static std::optional<speed_t> SpeedForBaud(int baud);

    // Opens `device` exclusively and sets it up, or gives nothing: not
    // there, not a terminal, in use elsewhere, or settings that did not take
    // (`failure` says which). Waits watch `interruptFd` (-1: none).
    static std::unique_ptr<TermiosPort> Open(const std::string& device, int baud, int interruptFd,
                                             OpenFailure& failure);

    ~TermiosPort() override;
    TermiosPort(const TermiosPort&) = delete;
    TermiosPort& operator=(const TermiosPort&) = delete;

    int ReadQueued(unsigned char* buffer, int limit) override;
    Wait WaitReadable(Clock::time_point deadline) override;
    // Hands one byte to the driver, waiting up to `wait` for room.
    Wait WriteOneByte(unsigned char b, std::chrono::milliseconds wait);
    // Drops what came and was not read.
    void DiscardInput();
    int LastError() const override { return m_lastError; }

private:
    TermiosPort(UniqueFd fd, int interruptFd);
    // errno (or 0) and the reason, when another holds the port.
    bool TakeExclusiveUse(const std::string& device, OpenFailure& failure);
    bool ApplyLineSettings(speed_t speed);
    Wait WaitFor(short events, Clock::time_point deadline);

    UniqueFd m_fd;
    int m_interruptFd = -1;
    bool m_exclusive = false;
    // The port's settings as we found them, put back when we let go of it.
    std::optional<termios> m_ownSettings;
    std::optional<SerialLockFile> m_lockFile;
    int m_lastError = 0;
};
