#include "Simulator.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <exception>

#include "ByteRecorder.h"
#include "PseudoTerminal.h"
#include "StopSignal.h"
#include "Transport.h"
#include "UpsModel.h"

namespace {

constexpr std::size_t READ_BUFFER_SIZE = 4096;
// Hang-ups in a row, each followed by reopening the terminal side, after
// which the pseudo-terminal counts as lost rather than looping on it.
constexpr int MAX_HANGUPS_IN_A_ROW = 3;

}  // namespace

int Simulator::Run() {
    std::array<char, READ_BUFFER_SIZE> buffer{};
    int hangups = 0;
    while (true) {
        std::array<pollfd, 2> waits{{{m_parts.stop.Fd(), POLLIN, 0}, {m_parts.terminal.MasterFd(), POLLIN, 0}}};
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("upssim: poll");
            return 1;
        }
        if (waits[0].revents != 0) {
            return 0;
        }
        if (waits[1].revents == 0) {
            continue;
        }
        const ssize_t count = read(m_parts.terminal.MasterFd(), buffer.data(), buffer.size());
        if (count > 0) {
            hangups = 0;
            if (Take(std::span(buffer.data(), static_cast<std::size_t>(count))) == Outcome::Stopped) {
                return 0;
            }
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        // The terminal side was hung up under us (only a hang-up of the tty
        // can close it, since we hold it open): open it again and go on.
        if (++hangups > MAX_HANGUPS_IN_A_ROW) {
            std::fprintf(stderr, "upssim: the pseudo-terminal keeps hanging up\n");
            return 1;
        }
        try {
            m_parts.terminal.ReattachTerminal();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "upssim: %s\n", e.what());
            return 1;
        }
    }
}

Simulator::Outcome Simulator::Take(std::span<const char> bytes) {
    m_parts.recorder.Append(bytes);
    for (const std::string& command : m_parts.transport.Receive(bytes)) {
        if (Answer(command) == Outcome::Stopped) {
            return Outcome::Stopped;
        }
    }
    return Outcome::Serving;
}

Simulator::Outcome Simulator::Answer(const std::string& command) {
    const auto answer = m_parts.model.Answer(command);
    if (!answer) {
        return Outcome::Serving;
    }
    if (m_parts.delay.count() > 0 && m_parts.stop.WaitFor(m_parts.delay)) {
        return Outcome::Stopped;
    }
    for (const std::string& write : m_parts.transport.Frame(*answer)) {
        if (!m_parts.terminal.Write(write, m_parts.stop)) {
            return Outcome::Stopped;
        }
    }
    return Outcome::Serving;
}
