#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/UniqueFd.h"
#include "link/LinkFault.h"
#include "link/LinkTraffic.h"
#include "link/PortCall.h"
#include "link/SerialByteSource.h"
#include "link/SerialLockFile.h"

// One serial device opened for our sole use: raw 8N1 at a fixed speed, no
// flow control, non-blocking. Sole use means: an advisory lock, the
// terminal's exclusive mode (refused when another program set it, which
// holds even for root), and the LCK..<name> file in /var/lock that other
// serial programs honour; its own settings come back on close. All waiting
// is poll() against a deadline on the monotonic clock and an interrupter. A
// device that vanishes (hang-up, I/O error) is reported as LineGone so that
// callers stop waiting at once. Bytes leave at the rate they were written
// at: before the settings go back and the port closes, the output drains,
// for no longer than what the port wrote takes on the line plus a margin.
class TermiosPort : public SerialByteSource {
public:
    // The termios speed of a standard baud rate; nothing for any other rate.
    static std::optional<speed_t> SpeedForBaud(int baud);

    // Opens `device` exclusively and sets it up, or gives nothing: not
    // there, not a terminal, in use elsewhere, or settings that did not take
    // (`failure` says which). Waits watch `interruptFd` (-1: none); `hook`
    // (may be empty) hears of every write, drain, settings change and close.
    static std::unique_ptr<TermiosPort> Open(const std::string& device, int baud, int interruptFd,
                                             OpenFailure& failure, PortCallHook hook = {});

    // How a wait for the output queue ended.
    struct DrainEnd {
        Wait wait = Wait::Ready;              // Ready: drained
        int pending = 0;                      // bytes written since the last drain, when it gave up
        std::chrono::milliseconds bound{0};   // how long it was prepared to wait
    };

    ~TermiosPort() override;
    TermiosPort(const TermiosPort&) = delete;
    TermiosPort& operator=(const TermiosPort&) = delete;

    int ReadQueued(unsigned char* buffer, int limit) override;
    Wait WaitReadable(Clock::time_point deadline) override;
    // Hands one byte to the driver, waiting until `deadline` for room.
    Wait WriteOneByte(unsigned char b, Clock::time_point deadline);
    // How long one byte takes on the line (8N1: ten bits).
    std::chrono::nanoseconds ByteTime() const;
    // Waits until what was written has left: the driver's queue is empty
    // and the line takes bytes (a line whose output is stopped, or a
    // pseudo-terminal whose other end reads nothing, has not drained). It
    // gives up once the bytes written since the last drain have had their
    // time on the line, counted from their writes, and a margin; what the
    // driver says it holds sets no bound. The interrupter ends it at once.
    // Nothing written since the last drain and an empty queue: drained at once.
    DrainEnd DrainOutput();
    // Lets go of the device: drains, puts the port's own settings back once
    // the driver has sent all it holds (TCSADRAIN), and closes it. When the
    // queue did not drain, what is left is thrown away first (TCOFLUSH), so
    // that it never goes out at the restored rate and neither the settings
    // nor the close wait in the kernel for a line that takes nothing.
    DrainEnd Release();
    // Drops what came and was not read.
    void DiscardInput();
    void SetCallHook(PortCallHook hook) { m_hook = std::move(hook); }
    // Stands between the port and its driver's count of queued output (empty: none).
    void SetQueueReport(OutputQueueReport report) { m_queueReport = std::move(report); }
    // Every byte read from the device from now on is told to `traffic` (null: nobody).
    void SetTraffic(LinkTraffic* traffic) { m_traffic = traffic; }
    int LastError() const override { return m_lastError; }
    // The port's descriptor, for a watch that sees it hang up.
    int Fd() const { return m_fd.Get(); }

private:
    TermiosPort(UniqueFd fd, int interruptFd, int baud, PortCallHook hook);
    // errno (or 0) and the reason, when another holds the port.
    bool TakeExclusiveUse(const std::string& device, OpenFailure& failure);
    bool ApplyLineSettings(speed_t speed);
    Wait WaitFor(short events, Clock::time_point deadline);
    // Whether the line would take a byte now, without waiting.
    bool LineTakesBytes() const;
    // Whether the driver's output queue holds anything; nothing when it cannot tell.
    std::optional<bool> OutputQueued();
    // The wait of a drain that found the queue not yet empty, until `deadline` at most.
    Wait WaitForDrain(bool lineTakesBytes, Clock::time_point deadline);
    // Sleeps until `until` (TimedOut) unless the interrupter is raised first (Interrupted).
    Wait Pause(Clock::time_point until);
    void Tell(PortCall::Kind kind, int count = 0) const;

    UniqueFd m_fd;
    int m_interruptFd = -1;
    int m_baud;
    PortCallHook m_hook;
    OutputQueueReport m_queueReport;
    LinkTraffic* m_traffic = nullptr;
    // Bytes written since the queue was last seen empty, and when they have
    // all gone out at the line rate, each counted from its write.
    int m_writtenSinceDrain = 0;
    Clock::time_point m_lineFreeAt = Clock::now();
    bool m_exclusive = false;
    // The port's settings as we found them, put back when we let go of it.
    std::optional<termios> m_ownSettings;
    std::optional<SerialLockFile> m_lockFile;
    int m_lastError = 0;
};
