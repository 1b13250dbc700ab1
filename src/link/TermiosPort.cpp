#include "link/TermiosPort.h"

#include "base/FdWait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <array>
#include <cerrno>
#include <climits>
#include <utility>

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


}  // namespace

std::optional<speed_t> TermiosPort::SpeedForBaud(int baud) {
    for (const BaudSpeed& entry : STANDARD_SPEEDS) {
        if (entry.baud == baud) {
            return entry.speed;
        }
    }
    return std::nullopt;
}

std::unique_ptr<TermiosPort> TermiosPort::Open(const std::string& device, int baud) {
    const std::optional<speed_t> speed = SpeedForBaud(baud);
    if (!speed || device.empty()) {
        return nullptr;
    }
    UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid() || ::isatty(fd.Get()) != 1) {
        return nullptr;
    }
    std::unique_ptr<TermiosPort> port(new TermiosPort(std::move(fd)));
    if (!port->TakeExclusiveUse() || !port->ApplyLineSettings(*speed)) {
        return nullptr;
    }
    return port;
}

TermiosPort::TermiosPort(UniqueFd fd) : m_fd(std::move(fd)) {}

TermiosPort::~TermiosPort() {
    // Only the owner of the exclusive mode may lift it; a port that failed
    // its lock never set it and must leave the other user's mode alone.
    if (m_exclusive) {
        ::ioctl(m_fd.Get(), TIOCNXCL);
    }
}

bool TermiosPort::TakeExclusiveUse() {
    int result = 0;
    do {
        result = ::flock(m_fd.Get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0 || ::ioctl(m_fd.Get(), TIOCEXCL) != 0) {
        return false;
    }
    m_exclusive = true;
    return true;
}

bool TermiosPort::ApplyLineSettings(speed_t speed) {
    termios current{};
    if (::tcgetattr(m_fd.Get(), &current) != 0) {
        return false;
    }
    const termios wanted = RawSettings(current, speed);
    termios actual{};
    return ::tcsetattr(m_fd.Get(), TCSANOW, &wanted) == 0 &&
           ::tcgetattr(m_fd.Get(), &actual) == 0 && SettingsTook(wanted, actual);
}

int TermiosPort::ReadQueued(unsigned char* buffer, int limit) {
    for (;;) {
        const ssize_t n = ::read(m_fd.Get(), buffer, static_cast<size_t>(limit));
        if (n > 0) {
            return static_cast<int>(n);
        }
        if (n == 0) {
            return -1;  // a hung-up terminal reads as end of file
        }
        if (errno == EINTR) {
            continue;
        }
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }
}

TermiosPort::Wait TermiosPort::WaitReadable(Clock::time_point deadline) {
    return WaitFor(POLLIN, deadline);
}

TermiosPort::Wait TermiosPort::WriteOneByte(unsigned char b, std::chrono::milliseconds wait) {
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        const ssize_t n = ::write(m_fd.Get(), &b, 1);
        if (n == 1) {
            return Wait::Ready;
        }
        if (n == 0) {
            return Wait::TimedOut;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return Wait::LineGone;
        }
        const Wait room = WaitFor(POLLOUT, deadline);
        if (room != Wait::Ready) {
            return room;
        }
    }
}

TermiosPort::Wait TermiosPort::WaitFor(short events, Clock::time_point deadline) {
    switch (WaitForFd(m_fd.Get(), events, deadline)) {
        case FdWait::Ready:
            return Wait::Ready;
        case FdWait::TimedOut:
            return Wait::TimedOut;
        case FdWait::Gone:
            break;
    }
    return Wait::LineGone;
}
