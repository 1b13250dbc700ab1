// One copy per session: the real window program started twice, what a
// second start asks of the running window and what it says when the window
// cannot do it, and a socket left behind by a crashed copy.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "QtWait.h"
#include "base/UniqueFd.h"
#include "qt/DialogWindow.h"
#include "qt/SingleInstance.h"
#include "support/TempDir.h"

namespace {

// Runs the real window program as child processes that share one socket path, given through the
// environment, so that they meet each other. A test starts m_first, waits for its listening line
// on standard error and only then starts another copy; without that wait the second could find
// nobody to hand over to. The second copy is judged by its exit code and its messages, the first
// by the lines it writes and by still running. The last test leaves the processes out: it listens
// in this process and asks from a second thread.
constexpr std::chrono::milliseconds START_DEADLINE{20'000};
// Covers a second start from launch to exit, as well as the wait for the line the first copy
// writes about it.
constexpr std::chrono::milliseconds HAND_OVER_DEADLINE{10'000};

// The QProcess waits take an int of milliseconds; the deadlines used here fit easily.
int Ms(std::chrono::milliseconds duration) { return static_cast<int>(duration.count()); }

class SingleInstanceTest : public testing::Test {
protected:
    // m_dir is declared before m_socketPath and so exists when its path is read here.
    SingleInstanceTest() : m_socketPath((m_dir.Path() / "instance").string()) {}

    ~SingleInstanceTest() override {
        // A failed ASSERT leaves a test with its programs still running. They are ended here,
        // while the folder they work in still exists.
        for (QProcess* process : {&m_first, &m_second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(Ms(START_DEADLINE));
            }
        }
    }

    // A failed ASSERT in here returns from this helper only. The calling test goes on, and its own
    // next wait has to stop it.
    void Start(QProcess& process, const QStringList& arguments = {},
               const QString& platform = QStringLiteral("offscreen")) {
        // waitForReadyRead reports on the current read channel. Left on standard output,
        // WaitForLine would not wake for the lines it looks for.
        process.setReadChannel(QProcess::StandardError);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("BREVANTOLEMORY_INSTANCE_NAME"),
                   QString::fromStdString(m_socketPath));
        env.insert(QStringLiteral("BREVANTOLEMORY_INSTANCE_TRACE"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        // Every copy runs in m_dir, which is why naming this folder with -C counts as no change.
        process.setWorkingDirectory(QString::fromStdString(m_dir.Path().string()));
        process.start(QStringLiteral(WINDOW_PATH), arguments);
        ASSERT_TRUE(process.waitForStarted(Ms(START_DEADLINE)));
    }

    // Reads the process's standard error until a line holds `text`.
    static bool WaitForLine(QProcess& process, const char* text, std::chrono::milliseconds deadline) {
        // Output read along with the matching line is dropped on return. A later call therefore
        // sees only newer output, and lines must be waited for in the order they are written.
        QByteArray seen;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!seen.contains(text)) {
            // The time left is worked out anew each round, so output that does not match cannot
            // stretch the deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            // The wait also fails when the process ends, so a copy that dies early is noticed
            // before the deadline.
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
    // The exit code means something only after a normal exit, so this is checked as well.
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second.exitCode(), 0);
    const QByteArray said = m_second.readAllStandardError();
    EXPECT_FALSE(said.contains("listening"));
    EXPECT_TRUE(said.contains("brevantolemory: handed over to the window of the tool that runs already")) << said.toStdString();

    EXPECT_TRUE(WaitForLine(m_first, "brevantolemory: activated", HAND_OVER_DEADLINE));
    EXPECT_EQ(m_first.state(), QProcess::Running);
}

// What the running window cannot do, the second start says, and it fails.
TEST_F(SingleInstanceTest, SecondStartSaysWhyWhenTheRunningWindowCannotDoWhatItWasAsked) {
    const TempDir other;
    const QString otherFolder = QString::fromStdString(std::filesystem::canonical(other.Path()).string());
    struct Case {
        const char* name;
        QStringList arguments;
        QString platform;
        const char* said;
    };
    // Each case differs from the first copy in one thing only: the folder on the same platform, or
    // the platform in the same folder. So each refusal has a single possible cause.
    const std::vector<Case> cases = {
        {"another folder", {QStringLiteral("-C"), otherFolder}, QStringLiteral("offscreen"),
         "brevantolemory: the running window works in "},
        {"another display", {}, QStringLiteral("minimal"), "brevantolemory: the running window is on another display"},
    };
    Start(m_first);
    ASSERT_TRUE(WaitForLine(m_first, "brevantolemory: listening", START_DEADLINE));
    // The same first copy answers both cases, so a refusal must leave it able to take the next
    // request.
    for (const Case& asked : cases) {
        QProcess second;
        Start(second, asked.arguments, asked.platform);
        ASSERT_TRUE(second.waitForFinished(Ms(HAND_OVER_DEADLINE))) << asked.name;
        EXPECT_EQ(second.exitCode(), 1) << asked.name;
        const QByteArray said = second.readAllStandardError();
        EXPECT_TRUE(said.contains(asked.said)) << asked.name << ": " << said.toStdString();
        // The earlier refusal was used up by the previous call, so each round waits for a new one.
        EXPECT_TRUE(WaitForLine(m_first, "refused", HAND_OVER_DEADLINE)) << asked.name;
    }
    // The same folder, named, is no change.
    Start(m_second, {QStringLiteral("-C"), QString::fromStdString(std::filesystem::canonical(m_dir.Path()).string())});
    ASSERT_TRUE(m_second.waitForFinished(Ms(HAND_OVER_DEADLINE)));
    EXPECT_EQ(m_second.exitCode(), 0) << m_second.readAllStandardError().toStdString();
    EXPECT_EQ(m_first.state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedCopyDoesNotStopTheStart) {
    {
        // A bound socket file with nobody listening, as a killed copy leaves it.
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
        ASSERT_TRUE(fd.IsValid());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly smaller, because the copy below takes size() + 1 bytes to include the closing
        // zero.
        ASSERT_LT(m_socketPath.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
        // Binding creates the socket file, and closing the descriptor does not remove it. After
        // this block the path exists but a connection to it is refused.
        ASSERT_EQ(::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    Start(m_first);
    ASSERT_TRUE(WaitForLine(m_first, "brevantolemory: listening", START_DEADLINE));
    EXPECT_EQ(m_first.state(), QProcess::Running);

    // And it is the running copy now.
    Start(m_second);
    ASSERT_TRUE(m_second.waitForFinished(Ms(HAND_OVER_DEADLINE)));
    EXPECT_EQ(m_second.exitCode(), 0);
    // Being reached by a second start shows that the first copy really listens on the path the
    // dead socket held.
    EXPECT_TRUE(WaitForLine(m_first, "brevantolemory: activated", HAND_OVER_DEADLINE));
}

// The running window as a second start finds it: brought forward with the
// focus, showing the service panels when they were asked for, and saying in
// its log that it keeps its folder when another was asked for.
TEST(SingleInstanceRequestTest, TheRunningWindowComesForwardWithWhatWasAsked) {
    const TempDir dir;
    const ScopedCurrentDir cwd(dir.Path());
    DialogWindow window;
    window.Start();
    // Minimised first, so that the later check shows the request brought it back.
    window.Window().showMinimized();
    // Declared after the window and so destroyed before it: the callback below holds a reference
    // to the window.
    SingleInstance instance((dir.Path() / "instance").string().c_str());
    ASSERT_TRUE(instance.Listen([&window](const SingleInstance::Request& request) { return window.TakeRequest(request); }));

    // The second start's side runs on a thread of its own: it waits for answers.
    const auto askFromAnotherStart = [&](SingleInstance::Request request) {
        auto asked = std::async(std::launch::async, [&instance, request] {
            SingleInstance second(instance.Name());
            QString reason;
            const SingleInstance::HandOverResult result = second.HandOver(request, reason);
            return std::make_pair(result, reason);
        });
        // Keeps this thread's events running while it polls the future, since the window answers
        // here. Calling get() straight away would block, each side waiting for the other.
        EXPECT_TRUE(RunUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                             HAND_OVER_DEADLINE));
        return asked.get();
    };
    SingleInstance::Request request;
    // The same display as the window's, so this request is not refused for that reason.
    request.display = SingleInstance::CurrentDisplay();
    request.servicePanels = true;
    const auto [result, reason] = askFromAnotherStart(request);
    EXPECT_EQ(result, SingleInstance::HandOverResult::Done) << reason.toStdString();
    EXPECT_FALSE(window.Window().isMinimized());
    EXPECT_TRUE(window.Window().ServiceView());
    // The focus arrives through events, so it is waited for instead of checked at once.
    EXPECT_TRUE(RunUntil([&] { return QApplication::activeWindow() == &window.Window(); }, HAND_OVER_DEADLINE));

    // The same request again, now without the panels and with another folder. That the panels
    // still show afterwards means that not asking for them does not hide them.
    request.servicePanels = false;
    request.folder = QStringLiteral("/somewhere/else");
    const auto [refused, why] = askFromAnotherStart(request);
    EXPECT_EQ(refused, SingleInstance::HandOverResult::Refused);
    // The reason has no subject of its own; the program's message puts "the running window" before
    // it.
    EXPECT_TRUE(why.startsWith(QStringLiteral("works in "))) << why.toStdString();
    EXPECT_TRUE(why.endsWith(QStringLiteral("close it to work in /somewhere/else"))) << why.toStdString();
    EXPECT_TRUE(window.Window().ServiceView());
    const CLogListBox& log = window.Window().LogList();
    EXPECT_TRUE(log.Line(log.Count() - 1).starts_with("Another start asked to work in /somewhere/else;"));
    window.Window().close();
}

}  // namespace
