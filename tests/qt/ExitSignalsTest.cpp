// Every signal that ends a session (SIGINT, SIGTERM, SIGHUP, SIGQUIT) ends
// the window as closing it does: an RS232 port it holds is back at the rate
// it had before the window took it, and the session log is whole and closed.
// The signal goes to the window thread, which alone blocks it here (the
// program blocks it before any thread starts; WindowOptionsTest ends the
// real program so).
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "NamedCases.h"
#include "Pty.h"
#include "QtWait.h"
#include "ServiceWindowFixture.h"  // OkToEveryBox
#include "base/ControlIds.h"
#include "qt/DialogWindow.h"
#include "qt/ExitSignals.h"
#include "support/TempDir.h"

namespace {

constexpr std::chrono::seconds DEADLINE{10};
// Not the 2400 baud the window opens the port at.
constexpr speed_t OWN_RATE = B19200;

speed_t RateOf(int fd) {
    termios settings{};
    return tcgetattr(fd, &settings) == 0 ? cfgetospeed(&settings) : B0;
}

// Whether any descriptor of this process is open on `file`.
bool HeldOpen(const std::filesystem::path& file) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == file) {
            return true;
        }
    }
    return false;
}

using named_cases::PrintTo;

struct SignalCase {
    const char* name;
    int signal;
};

class ExitSignalsTest : public testing::TestWithParam<SignalCase> {};

TEST_P(ExitSignalsTest, EndsTheWindowWithThePortBackAtItsRateAndTheSessionLogClosed) {
    Pty pty;
    const UniqueFd watch = pty.OpenSlave();
    termios settings{};
    ASSERT_EQ(tcgetattr(watch.Get(), &settings), 0);
    cfsetspeed(&settings, OWN_RATE);
    ASSERT_EQ(tcsetattr(watch.Get(), TCSANOW, &settings), 0);
    TempDir dir;
    dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nVID=0\nPID=0\nMODEL=TR3000\n"
                                   "INTERFACE=COM1\n[COMPORTS]\nCOM1=" + pty.SlavePath() + "\n");
    const ScopedCurrentDir cwd(dir.Path());

    ExitSignals exitSignals;
    auto window = std::make_unique<DialogWindow>();
    window->Start();
    {
        const OkToEveryBox answerer;
        window->Window().ControlAs<QPushButton>(ctl::IDC_OPEN_DEVICE)->click();
    }
    ASSERT_TRUE(window->Window().ControlAs<QPushButton>(ctl::IDC_CLOSE_DEVICE)->isEnabled());
    ASSERT_EQ(RateOf(watch.Get()), B2400);
    const std::filesystem::path sessionLog = window->Session()->File();

    // As the program's main() does: the signal ends the window.
    EventLoopRun ended(DEADLINE);
    exitSignals.Watch([&] {
        window.reset();
        ended.Done();
    });
    ASSERT_EQ(pthread_kill(pthread_self(), GetParam().signal), 0);
    ASSERT_TRUE(ended.Run()) << "the signal did not end the window";

    EXPECT_EQ(RateOf(watch.Get()), OWN_RATE);
    EXPECT_FALSE(HeldOpen(sessionLog));
    const std::string logged = ReadFileBytes(sessionLog);
    EXPECT_NE(logged.find("Com1 Is Opened!"), std::string::npos) << logged;
}

INSTANTIATE_TEST_SUITE_P(Signals, ExitSignalsTest,
                         testing::Values(SignalCase{"Sigint", SIGINT}, SignalCase{"Sigterm", SIGTERM},
                                         SignalCase{"Sighup", SIGHUP}, SignalCase{"Sigquit", SIGQUIT}),
                         named_cases::ByName());

}  // namespace
