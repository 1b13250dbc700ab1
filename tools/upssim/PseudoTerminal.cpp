#include "PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "LineSpeed.h"
#include "StopSignal.h"

namespace {

// How long a reply may wait for room in the terminal's input queue before
// the rest of it is dropped.
constexpr std::chrono::milliseconds WRITE_STALL_LIMIT{1000};
constexpr speed_t LINE_START_SPEED = B2400;

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() : m_master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (!m_master.IsValid()) {
        ThrowErrno("posix_openpt");
    }
    if (grantpt(m_master.Get()) != 0 || unlockpt(m_master.Get()) != 0) {
        ThrowErrno("grantpt/unlockpt");
    }
    std::array<char, 128> name{};
    if (ptsname_r(m_master.Get(), name.data(), name.size()) != 0) {
        ThrowErrno("ptsname_r");
    }
    m_terminalPath = name.data();
    const int flags = fcntl(m_master.Get(), F_GETFL);
    if (flags < 0 || fcntl(m_master.Get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        ThrowErrno("fcntl O_NONBLOCK");
    }
    int packetMode = 1;
    if (ioctl(m_master.Get(), TIOCPKT, &packetMode) != 0) {
        ThrowErrno("ioctl TIOCPKT");
    }
    OpenTerminal();
}

void PseudoTerminal::OpenTerminal() {
    m_terminal.Reset(open(m_terminalPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!m_terminal.IsValid()) {
        ThrowErrno("open pty terminal side");
    }
    // Raw both ways: no echo, no CR/NL translation, every byte as it comes.
    // With EXTPROC the master hears of every later tcsetattr on this side;
    // a raw line has no input processing for it to take over. The tool keeps
    // the flag, as it starts from these settings and makes them raw again.
    termios settings{};
    if (tcgetattr(m_terminal.Get(), &settings) != 0) {
        ThrowErrno("tcgetattr");
    }
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_lflag |= EXTPROC;
    // The UPS's console speed, which the tool opens the port at: so opening
    // it changes nothing that a quick command after it could race with.
    cfsetspeed(&settings, LINE_START_SPEED);
    if (tcsetattr(m_terminal.Get(), TCSANOW, &settings) != 0) {
        ThrowErrno("tcsetattr");
    }
}

PseudoTerminal::Arrival PseudoTerminal::Read() {
    const ssize_t count = read(m_master.Get(), m_packet.data(), m_packet.size());
    if (count > 0 && m_packet[0] == TIOCPKT_DATA) {
        return {Arrival::Kind::Data, std::span(m_packet.data() + 1, static_cast<std::size_t>(count - 1))};
    }
    if (count > 0) {
        return {Arrival::Kind::LineSettings, {}};
    }
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
        return {Arrival::Kind::Nothing, {}};
    }
    // Only a hang-up of the terminal side can close it, since we hold it open.
    return {Arrival::Kind::HangUp, {}};
}

int PseudoTerminal::LineBaud() const {
    return ReadLineBaud(m_master.Get());
}

void PseudoTerminal::Close() {
    m_master.Reset();
    m_terminal.Reset();
}

void PseudoTerminal::ReattachTerminal() {
    OpenTerminal();
}

bool PseudoTerminal::Write(std::span<const char> bytes, const StopSignal& stop) {
    if (!IsOpen()) {
        return true;
    }
    const auto giveUp = std::chrono::steady_clock::now() + WRITE_STALL_LIMIT;
    while (!bytes.empty()) {
        const ssize_t written = write(m_master.Get(), bytes.data(), bytes.size());
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if ((written < 0 && errno != EAGAIN) || left.count() <= 0) {
            std::fprintf(stderr, "upssim: the tool does not take its input; %zu bytes dropped\n", bytes.size());
            return true;
        }
        std::array<pollfd, 2> waits{{{stop.Fd(), POLLIN, 0}, {m_master.Get(), POLLOUT, 0}}};
        if (poll(waits.data(), waits.size(), static_cast<int>(left.count())) > 0 && waits[0].revents != 0) {
            return false;
        }
    }
    return true;
}
