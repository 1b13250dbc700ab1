#pragma once

// The tool's side of a simulator's pseudo-terminal, played by hand in the
// end-to-end tests of upssim.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "base/UniqueFd.h"
#include "support/Pty.h"

namespace upssim_test {

inline constexpr std::chrono::milliseconds REPLY_DEADLINE{5000};
// How long a silent simulator is watched for stray bytes.
inline constexpr std::chrono::milliseconds SILENCE_WINDOW{300};

// The terminal side opened by path and made raw, at `speed` when one is
// given, in one change of settings as the tool opens a port.
class ToolEnd {
public:
    explicit ToolEnd(const std::string& path, std::optional<speed_t> speed = std::nullopt)
        : m_fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        termios settings{};
        EXPECT_EQ(tcgetattr(m_fd.Get(), &settings), 0) << path;
        cfmakeraw(&settings);
        if (speed) {
            cfsetspeed(&settings, *speed);
        }
        EXPECT_EQ(tcsetattr(m_fd.Get(), TCSANOW, &settings), 0);
    }

    void SetSpeed(speed_t speed) {
        termios settings{};
        ASSERT_EQ(tcgetattr(m_fd.Get(), &settings), 0);
        cfsetspeed(&settings, speed);
        ASSERT_EQ(tcsetattr(m_fd.Get(), TCSANOW, &settings), 0);
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(m_fd.Get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::string Receive(std::size_t count) { return ReadFor(m_fd.Get(), count, REPLY_DEADLINE); }
    std::string Exchange(const std::string& command, std::size_t replyLength) {
        Send(command);
        return Receive(replyLength);
    }
    // Whatever arrives within the silence window.
    std::string Stray() { return ReadFor(m_fd.Get(), 1, SILENCE_WINDOW); }
    // True when the line hangs up within the reply deadline.
    bool HangsUp() {
        pollfd entry{m_fd.Get(), POLLIN, 0};
        return poll(&entry, 1, static_cast<int>(REPLY_DEADLINE.count())) == 1 && (entry.revents & POLLHUP) != 0;
    }

private:
    UniqueFd m_fd;
};

// Output reports as the tool writes them: report ID 0, up to outputLength - 1
// bytes of the command, zero fill.
inline std::string OutputReports(const std::string& command, std::size_t outputLength = 36) {
    std::string reports;
    for (std::size_t at = 0; at < command.size(); at += outputLength - 1) {
        std::string report = '\0' + command.substr(at, outputLength - 1);
        report.resize(outputLength, '\0');
        reports += report;
    }
    return reports;
}

// An answer spread over whole input reports of dataLength bytes.
inline std::string Padded(std::string answer, std::size_t dataLength = 8) {
    answer.resize((answer.size() + dataLength - 1) / dataLength * dataLength, '\0');
    return answer;
}

}  // namespace upssim_test
