// One copy per session: the real window program started twice, and a socket
// left behind by a crashed copy.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstring>
#include <string>

#include "base/UniqueFd.h"
#include "support/TempDir.h"

namespace {

constexpr std::chrono::milliseconds START_DEADLINE{20'000};
constexpr std::chrono::milliseconds HAND_OVER_DEADLINE{10'000};

int Ms(std::chrono::milliseconds duration) { return static_cast<int>(duration.count()); }

class SingleInstanceTest : public testing::Test {
protected:
    SingleInstanceTest() : m_socketPath((m_dir.Path() / "instance").string()) {}

    ~SingleInstanceTest() override {
        for (QProcess* process : {&m_first, &m_second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(Ms(START_DEADLINE));
            }
        }
    }

    void Start(QProcess& process) {
        process.setReadChannel(QProcess::StandardError);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("BREVANTOLEMORY_INSTANCE_NAME"),
                   QString::fromStdString(m_socketPath));
        env.insert(QStringLiteral("BREVANTOLEMORY_INSTANCE_TRACE"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(m_dir.Path().string()));
        process.start(QStringLiteral(WINDOW_PATH), {});
        ASSERT_TRUE(process.waitForStarted(Ms(START_DEADLINE)));
    }

    // Reads the process's standard error until a line holds `text`.
    static bool WaitForLine(QProcess& process, const char* text, std::chrono::milliseconds deadline) {
        QByteArray seen;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!seen.contains(text)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !process.waitForReadyRead(Ms(left))) {
                return false;
            }
            seen += process.readAllStandardError();
        }
        return true;
    }

    TempDir m_dir;
    std::string m_socketPath;
    QProcess m_first;
    QProcess m_second;
};

TEST_F(SingleInstanceTest, SecondStartHandsOverToTheRunningCopyAndEnds) {
    Start(m_first);
    ASSERT_TRUE(WaitForLine(m_first, "brevantolemory: listening", START_DEADLINE));

    Start(m_second);
    ASSERT_TRUE(m_second.waitForFinished(Ms(HAND_OVER_DEADLINE)));
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_FALSE(m_second.readAllStandardError().contains("listening"));

    EXPECT_TRUE(WaitForLine(m_first, "brevantolemory: activated", HAND_OVER_DEADLINE));
    EXPECT_EQ(m_first.state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedCopyDoesNotStopTheStart) {
    {
        // A bound socket file with nobody listening, as a killed copy leaves it.
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
        ASSERT_TRUE(fd.IsValid());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(m_socketPath.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
        ASSERT_EQ(::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    Start(m_first);
    ASSERT_TRUE(WaitForLine(m_first, "brevantolemory: listening", START_DEADLINE));
    EXPECT_EQ(m_first.state(), QProcess::Running);

    // And it is the running copy now.
    Start(m_second);
    ASSERT_TRUE(m_second.waitForFinished(Ms(HAND_OVER_DEADLINE)));
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_TRUE(WaitForLine(m_first, "brevantolemory: activated", HAND_OVER_DEADLINE));
}

}  // namespace
