#include "PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "StopSignal.h"

namespace {

// How long a reply may wait for room in the terminal's input queue before
// the rest of it is dropped.
constexpr std::chrono::milliseconds WRITE_STALL_LIMIT{1000};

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
    OpenTerminal();
}

void PseudoTerminal::OpenTerminal() {
    m_terminal.Reset(open(m_terminalPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!m_terminal.IsValid()) {
        ThrowErrno("open pty terminal side");
    }
    // Raw both ways: no echo, no CR/NL translation, every byte as it comes.
    termios settings{};
    if (tcgetattr(m_terminal.Get(), &settings) != 0) {
        ThrowErrno("tcgetattr");
    }
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(m_terminal.Get(), TCSANOW, &settings) != 0) {
        ThrowErrno("tcsetattr");
    }
}

void PseudoTerminal::ReattachTerminal() {
    OpenTerminal();
}

bool PseudoTerminal::Write(std::span<const char> bytes, const StopSignal& stop) {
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
