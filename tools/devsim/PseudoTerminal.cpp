#include "devsim/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <limits>
#include <system_error>

#include "devsim/LineSpeed.h"
#include "devsim/TerminalWaits.h"

namespace devsim {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() : PseudoTerminal(Options{}) {}

PseudoTerminal::PseudoTerminal(const Options& options)
    : m_options(options), m_master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (!m_master.IsValid()) {
        ThrowErrno("posix_openpt");
    }
    // The slave cannot be opened until unlockpt has succeeded, so this has to come before
    // OpenHeldSlave.
    if (::grantpt(Master()) != 0 || ::unlockpt(Master()) != 0) {
        ThrowErrno("grantpt/unlockpt");
    }
    std::array<char, 128> name{};
    if (::ptsname_r(Master(), name.data(), name.size()) != 0) {
        ThrowErrno("ptsname_r");
    }
    m_slavePath = name.data();
    // The flags are read first and extended, so that the others stay set. Without O_NONBLOCK, Read
    // would block on an empty line and Write could outlast its limit inside write().
    const int flags = ::fcntl(Master(), F_GETFL);
    if (flags < 0 || ::fcntl(Master(), F_SETFL, flags | O_NONBLOCK) != 0) {
        ThrowErrno("fcntl O_NONBLOCK");
    }
    int packetMode = 1;
    if (m_options.watchLineSettings && ::ioctl(Master(), TIOCPKT, &packetMode) != 0) {
        ThrowErrno("ioctl TIOCPKT");
    }
    OpenHeldSlave();
}

void PseudoTerminal::OpenHeldSlave() {
    m_slave.Reset(::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!m_slave.IsValid()) {
        ThrowErrno("open the pseudo-terminal's slave");
    }
    // Raw both ways: no echo, no CR/NL translation, every byte as it comes.
    // With EXTPROC the master hears of every later tcsetattr on this side;
    // a raw line has no input processing for it to take over. The other
    // party keeps the flag, as it starts from these settings.
    termios settings{};
    // Starts from the terminal's present settings, so whatever the changes below leave alone is
    // kept.
    if (::tcgetattr(m_slave.Get(), &settings) != 0) {
        ThrowErrno("tcgetattr");
    }
    ::cfmakeraw(&settings);
    if (m_options.consoleSpeed) {
        settings.c_cflag |= CLOCAL | CREAD;
        ::cfsetspeed(&settings, *m_options.consoleSpeed);
    }
    if (m_options.watchLineSettings) {
        settings.c_lflag |= EXTPROC;
    }
    if (::tcsetattr(m_slave.Get(), TCSANOW, &settings) != 0) {
        ThrowErrno("tcsetattr");
    }
}

// A failed open comes back as an invalid descriptor for the caller to check, where OpenHeldSlave
// throws.
UniqueFd PseudoTerminal::OpenSlave() const {
    return UniqueFd(::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

void PseudoTerminal::ReopenSlave() { OpenHeldSlave(); }

PseudoTerminal::Arrival PseudoTerminal::Read(std::size_t most) {
    const std::size_t header = m_options.watchLineSettings ? 1 : 0;
    // At least one byte is asked for, because a read of size 0 returns 0 and would pass for a
    // hang-up. The upper bound keeps the request within m_packet: 4096 data bytes plus the status
    // byte make 4097.
    const std::size_t size = std::clamp<std::size_t>(most, 1, READ_SIZE) + header;
    const ssize_t count = ::read(Master(), m_packet.data(), size);
    // In packet mode the first byte tells what follows: a count of 11 starting with TIOCPKT_DATA
    // yields 10 bytes of data.
    if (count > 0 && (header == 0 || m_packet[0] == TIOCPKT_DATA)) {
        return {Arrival::Kind::Data,
                std::span(m_packet.data() + header, static_cast<std::size_t>(count) - header)};
    }
    // Every other status ends up here, so a flush or flow-control notice is reported as
    // LineSettings too.
    if (count > 0) {
        return {Arrival::Kind::LineSettings, {}};
    }
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
        return {Arrival::Kind::Nothing, {}};
    }
    // Only a hang-up of the slave can close it, since it is held open here.
    return {Arrival::Kind::HangUp, {}};
}

void PseudoTerminal::TakeQueued(const std::function<bool(std::span<const char>)>& take) {
    // Asked again each round, as `take` may close the terminal. The bytes lie in m_packet, so
    // `take` must copy what it wants to keep; returning false does not put them back.
    while (IsOpen()) {
        const Arrival arrival = Read();
        if (arrival.kind == Arrival::Kind::Data) {
            if (!take(arrival.bytes)) {
                return;
            }
        } else if (arrival.kind != Arrival::Kind::LineSettings) {
            return;
        }
    }
}

int PseudoTerminal::LineBaud() const { return ReadLineBaud(Master()); }

PseudoTerminal::WriteResult PseudoTerminal::Write(std::span<const char> bytes, std::chrono::milliseconds limit,
                                                  int stopFd) const {
    // Fixed once, so partial progress does not extend it. The first write comes before any wait,
    // so even a limit of 0 sends what fits at once.
    const Clock::time_point deadline = Clock::now() + limit;
    while (!bytes.empty()) {
        if (!IsOpen()) {
            return {WriteEnd::Failed, bytes.size()};
        }
        const ssize_t written = ::write(Master(), bytes.data(), bytes.size());
        if (written > 0) {
            // Drops what went out, so the size left is the unwritten count: if 4000 of 5000 bytes
            // are taken and no room follows, the result is Stalled with 1000.
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN) {
            return {WriteEnd::Failed, bytes.size()};
        }
        switch (WaitForRoom(Master(), stopFd, deadline)) {
            case Room::Free:
                // Leaves the switch only; the loop then tries the write again, which also brings
                // out an error that poll() noticed.
                break;
            case Room::TimedOut:
                return {WriteEnd::Stalled, bytes.size()};
            case Room::Stopped:
                return {WriteEnd::Stopped, bytes.size()};
        }
    }
    return {WriteEnd::Written, 0};
}

bool PseudoTerminal::Send(std::string_view bytes, std::chrono::milliseconds limit) const {
    return Write(std::span(bytes.data(), bytes.size()), limit).end == WriteEnd::Written;
}

bool PseudoTerminal::Send(std::span<const unsigned char> bytes, std::chrono::milliseconds limit) const {
    return Send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limit);
}

std::string PseudoTerminal::Receive(std::size_t count, std::chrono::milliseconds wait) const {
    // A closed master gives the same empty string as a wait in which nothing came; IsOpen tells
    // them apart.
    return IsOpen() ? ReadFor(Master(), count, wait) : std::string();
}

std::string PseudoTerminal::Pending() const {
    // With no wait, ReadFor still polls once per round, so it goes on until the queue is empty:
    // 600 queued bytes can come as 256, 256 and 88.
    return Receive(std::numeric_limits<std::size_t>::max(), std::chrono::milliseconds(0));
}

void PseudoTerminal::Close() {
    m_master.Reset();
    m_slave.Reset();
}

}  // namespace devsim
