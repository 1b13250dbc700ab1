#include "link/TermiosPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <utility>

#include "base/FdWait.h"
#include "base/SystemError.h"
#include "link/BoundedClose.h"

namespace {

struct BaudSpeed {
    int baud;
    speed_t speed;
};

// 134 stands for 134.5 baud, as in termios itself.
constexpr std::array<BaudSpeed, 30> STANDARD_SPEEDS{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

// 8N1: a start bit, eight data bits, a stop bit.
constexpr long long BITS_PER_BYTE = 10;
// Beyond the time what the port wrote takes on the line, the drain waits
// this long: for the UART's own buffer, a USB adapter's latency, a line that
// takes a moment.
constexpr std::chrono::milliseconds DRAIN_MARGIN{500};
// A line with room whose queue still holds bytes gives no sign when it
// empties: within the margin it is looked at again this often.
constexpr std::chrono::milliseconds DRAIN_RECHECK{10};
// How long the close of a port whose output did not drain may wait in the
// kernel for the driver's transfers in flight.
constexpr std::chrono::milliseconds CLOSE_WAIT_BOUND{100};

constexpr tcflag_t CFLAG_CHECKED = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
constexpr tcflag_t IFLAG_CHECKED = IXON | IXOFF | IXANY | IGNBRK | INPCK | ICRNL | IGNCR | INLCR;
constexpr tcflag_t LFLAG_CHECKED = ICANON | ECHO | ISIG | IEXTEN;

termios RawSettings(termios settings, speed_t speed) {
    cfmakeraw(&settings);
    // A break is a line condition, not a byte of a reply.
    settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    settings.c_iflag |= IGNBRK;
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    // VMIN 1 keeps an empty non-blocking read at EAGAIN, so that a read of
    // 0 bytes can only mean a hung-up line.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    return settings;
}

// tcsetattr succeeds when any part of a change took, so what counts is what
// the driver reports afterwards.
bool SettingsTook(const termios& wanted, const termios& actual) {
    return cfgetispeed(&actual) == cfgetispeed(&wanted) &&
           cfgetospeed(&actual) == cfgetospeed(&wanted) &&
           (actual.c_cflag & CFLAG_CHECKED) == (wanted.c_cflag & CFLAG_CHECKED) &&
           (actual.c_iflag & IFLAG_CHECKED) == (wanted.c_iflag & IFLAG_CHECKED) &&
           (actual.c_lflag & LFLAG_CHECKED) == (wanted.c_lflag & LFLAG_CHECKED) &&
           (actual.c_oflag & OPOST) == (wanted.c_oflag & OPOST) &&
           actual.c_cc[VMIN] == wanted.c_cc[VMIN] && actual.c_cc[VTIME] == wanted.c_cc[VTIME];
}


// Why a serial device did not open, and what the user can do.
std::string OpenErrorText(const std::string& device, int error) {
    if (error == EACCES || error == EPERM) {
        return device + ": " + ErrnoText(error) +
               "; members of the dialout group may use serial ports (see the README)";
    }
    if (error == EBUSY) {
        return device + " is in use by another program";
    }
    return device + ": " + ErrnoText(error);
}

}  // namespace

std::optional<speed_t> TermiosPort::SpeedForBaud(int baud) {
    for (const BaudSpeed& entry : STANDARD_SPEEDS) {
        if (entry.baud == baud) {
            return entry.speed;
        }
    }
    return std::nullopt;
}

std::unique_ptr<TermiosPort> TermiosPort::Open(const std::string& device, int baud, int interruptFd,
                                               OpenFailure& failure, PortCallHook hook) {
    failure = OpenFailure{device, 0, {}};
    const std::optional<speed_t> speed = SpeedForBaud(baud);
    if (!speed || device.empty()) {
        failure.reason = device.empty() ? "the port has no device" : std::to_string(baud) + " baud is no standard rate";
        return nullptr;
    }
    UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid()) {
        failure.error = errno;
        failure.reason = OpenErrorText(device, failure.error);
        return nullptr;
    }
    if (::isatty(fd.Get()) != 1) {
        failure.error = ENOTTY;
        failure.reason = device + " is not a serial port";
        return nullptr;
    }
    std::unique_ptr<TermiosPort> port(new TermiosPort(std::move(fd), interruptFd, baud, std::move(hook)));
    if (!port->TakeExclusiveUse(device, failure)) {
        return nullptr;
    }
    if (!port->ApplyLineSettings(*speed)) {
        failure.error = errno;
        failure.reason = device + ": the line settings did not take";
        return nullptr;
    }
    return port;
}

TermiosPort::TermiosPort(UniqueFd fd, int interruptFd, int baud, PortCallHook hook)
    : m_fd(std::move(fd)), m_interruptFd(interruptFd), m_baud(baud), m_hook(std::move(hook)) {}

TermiosPort::~TermiosPort() {
    if (m_fd.IsValid()) {
        Release();
    }
}

TermiosPort::DrainEnd TermiosPort::Release() {
    DrainEnd drained;
    // Without settings of its own taken, the port never became ours (another
    // program holds it): nothing of ours is queued, nothing is to restore.
    if (m_ownSettings) {
        drained = DrainOutput();
        // What did not drain in time goes before any call that the kernel
        // would hold until the queue empties (TCSADRAIN, close).
        if (drained.wait != Wait::Ready && ::tcflush(m_fd.Get(), TCOFLUSH) == 0) {
            Tell(PortCall::Kind::Discarded, drained.pending);
        }
        if (drained.wait == Wait::Ready) {
            ::tcsetattr(m_fd.Get(), TCSADRAIN, &*m_ownSettings);
            Tell(PortCall::Kind::SetAfterDrain);
        } else if (drained.wait != Wait::LineGone) {
            // A vanished line refuses every call; nothing is left to restore.
            ::tcsetattr(m_fd.Get(), TCSANOW, &*m_ownSettings);
            Tell(PortCall::Kind::SetNow);
        }
    }
    // Only the owner of the exclusive mode may lift it; a port that failed
    // its lock never set it and must leave the other user's mode alone.
    if (m_exclusive) {
        ::ioctl(m_fd.Get(), TIOCNXCL);
        m_exclusive = false;
    }
    // Output the device never took may still be in the driver's hands, and
    // its close would wait for it; a line that went away holds nothing.
    if (m_ownSettings && drained.wait != Wait::Ready && drained.wait != Wait::LineGone) {
        BoundedClose(m_fd, CLOSE_WAIT_BOUND);
    } else {
        m_fd.Reset();
    }
    Tell(PortCall::Kind::Closed);
    m_lockFile.reset();
    return drained;
}

std::chrono::nanoseconds TermiosPort::ByteTime() const {
    return std::chrono::nanoseconds(BITS_PER_BYTE * 1'000'000'000LL / std::max(m_baud, 1));
}

TermiosPort::DrainEnd TermiosPort::DrainOutput() {
    std::optional<bool> queued = OutputQueued();
    // Nothing of ours since the queue was last seen empty, and nothing else
    // in it: settings may change after the driver's own buffer went out.
    if (m_writtenSinceDrain == 0 && queued.has_value() && !*queued) {
        return {};
    }
    // The driver's count is no measure of what is on the line: the bound is
    // what the port itself wrote, at the line rate from its writes.
    const Clock::time_point deadline = m_lineFreeAt + DRAIN_MARGIN;
    DrainEnd end{Wait::Ready, m_writtenSinceDrain,
                 std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()),
                          std::chrono::milliseconds(0))};
    for (;;) {
        if (!queued) {
            end.wait = Wait::LineGone;
            break;
        }
        // A line that drained already has drained, stop or not.
        const bool room = LineTakesBytes();
        if (!*queued && room) {
            m_writtenSinceDrain = 0;
            Tell(PortCall::Kind::Drained);
            return end;
        }
        if (Clock::now() >= deadline) {
            end.wait = Wait::TimedOut;
            break;
        }
        const Wait wait = WaitForDrain(room, deadline);
        if (wait == Wait::Interrupted || wait == Wait::LineGone) {
            end.wait = wait;
            break;
        }
        queued = OutputQueued();
    }
    Tell(PortCall::Kind::NotDrained, end.pending);
    return end;
}

TermiosPort::Wait TermiosPort::WaitForDrain(bool lineTakesBytes, Clock::time_point deadline) {
    const Clock::time_point now = Clock::now();
    // What was written cannot all have gone out before its time on the line.
    if (now < m_lineFreeAt) {
        return Pause(std::min(m_lineFreeAt, deadline));
    }
    // A driver without room tells when it has some again (a USB transfer
    // completed, the line started again).
    if (!lineTakesBytes) {
        return WaitFor(POLLOUT, deadline);
    }
    return Pause(std::min(now + DRAIN_RECHECK, deadline));
}

bool TermiosPort::LineTakesBytes() const {
    pollfd entry{m_fd.Get(), POLLOUT, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT) != 0;
}

std::optional<bool> TermiosPort::OutputQueued() {
    int queued = 0;
    if (::ioctl(m_fd.Get(), TIOCOUTQ, &queued) != 0) {
        m_lastError = errno;
        return std::nullopt;
    }
    if (m_queueReport) {
        queued = m_queueReport(m_fd.Get(), queued);
    }
    return queued != 0;
}

TermiosPort::Wait TermiosPort::Pause(Clock::time_point until) {
    // Without an interrupter there is no descriptor to watch: the poll only sleeps.
    return WaitForFd(m_interruptFd, POLLIN, until) == FdWait::Ready ? Wait::Interrupted : Wait::TimedOut;
}

void TermiosPort::Tell(PortCall::Kind kind, int count) const {
    if (m_hook) {
        m_hook(PortCall{kind, count});
    }
}

bool TermiosPort::TakeExclusiveUse(const std::string& device, OpenFailure& failure) {
    int result = 0;
    do {
        result = ::flock(m_fd.Get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    int otherExclusive = 0;
    if (result != 0 || (::ioctl(m_fd.Get(), TIOCGEXCL, &otherExclusive) == 0 && otherExclusive != 0)) {
        failure.error = EBUSY;
        failure.reason = device + " is in use by another program";
        return false;
    }
    if (const std::optional<long> holder = SerialLockFile::Holder(device)) {
        failure.error = EBUSY;
        failure.reason = device + " is in use by process " + std::to_string(*holder) + " (its lock file is in " +
                         SerialLockFile::LOCK_DIRECTORY + ")";
        return false;
    }
    if (::ioctl(m_fd.Get(), TIOCEXCL) != 0) {
        failure.error = errno;
        failure.reason = device + ": " + ErrnoText(errno);
        return false;
    }
    m_exclusive = true;
    // Other programs learn of our use from this file where the folder lets us write it.
    m_lockFile = SerialLockFile::Take(device);
    return true;
}

bool TermiosPort::ApplyLineSettings(speed_t speed) {
    termios current{};
    if (::tcgetattr(m_fd.Get(), &current) != 0) {
        return false;
    }
    m_ownSettings = current;
    const termios wanted = RawSettings(current, speed);
    // Nothing of ours is queued yet: the new settings may apply at once.
    const bool set = ::tcsetattr(m_fd.Get(), TCSANOW, &wanted) == 0;
    Tell(PortCall::Kind::SetNow);
    termios actual{};
    return set && ::tcgetattr(m_fd.Get(), &actual) == 0 && SettingsTook(wanted, actual);
}

int TermiosPort::ReadQueued(unsigned char* buffer, int limit) {
    for (;;) {
        const ssize_t n = ::read(m_fd.Get(), buffer, static_cast<size_t>(limit));
        if (n > 0) {
            if (m_traffic != nullptr) {
                m_traffic->Bytes(LinkTraffic::Link::Serial, LinkTraffic::Direction::In,
                                 std::span<const unsigned char>(buffer, static_cast<std::size_t>(n)), false);
            }
            return static_cast<int>(n);
        }
        if (n == 0) {
            m_lastError = 0;
            return -1;  // a hung-up terminal reads as end of file
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        m_lastError = errno;
        return -1;
    }
}

void TermiosPort::DiscardInput() { ::tcflush(m_fd.Get(), TCIFLUSH); }

TermiosPort::Wait TermiosPort::WaitReadable(Clock::time_point deadline) {
    return WaitFor(POLLIN, deadline);
}

TermiosPort::Wait TermiosPort::WriteOneByte(unsigned char b, Clock::time_point deadline) {
    for (;;) {
        const ssize_t n = ::write(m_fd.Get(), &b, 1);
        if (n == 1) {
            m_writtenSinceDrain = m_writtenSinceDrain < INT_MAX ? m_writtenSinceDrain + 1 : INT_MAX;
            m_lineFreeAt = std::max(m_lineFreeAt, Clock::now()) + ByteTime();
            Tell(PortCall::Kind::Wrote, 1);
            return Wait::Ready;
        }
        if (n == 0) {
            return Wait::TimedOut;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_lastError = errno;
            return Wait::LineGone;
        }
        const Wait room = WaitFor(POLLOUT, deadline);
        if (room != Wait::Ready) {
            return room;
        }
    }
}

TermiosPort::Wait TermiosPort::WaitFor(short events, Clock::time_point deadline) {
    switch (WaitForFd(m_fd.Get(), events, deadline, m_interruptFd)) {
        case FdWait::Ready:
            return Wait::Ready;
        case FdWait::TimedOut:
            return Wait::TimedOut;
        case FdWait::Interrupted:
            return Wait::Interrupted;
        case FdWait::Gone:
            break;
    }
    m_lastError = 0;
    return Wait::LineGone;
}
