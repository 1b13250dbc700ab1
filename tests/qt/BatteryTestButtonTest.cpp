// The service view's "Battery Test": the same test as the command line's,
// its readings on the chart, and a second click that ends it with CT.
#include <gtest/gtest.h>

#include <QPushButton>
#include <atomic>
#include <mutex>
#include <thread>

#include "ServiceWindowFixture.h"
#include "qt/CycleChart.h"

namespace {

constexpr std::chrono::seconds DEADLINE{20};
constexpr std::chrono::milliseconds POLL_SLICE{100};

// A UPS on the pseudo-terminal that takes its battery test when told and
// keeps at it until CT.
class UpsUnderTest {
public:
    explicit UpsUnderTest(const Pty& pty)
        : m_thread([&pty, this](std::stop_token stop) {
              std::string line;
              while (!stop.stop_requested()) {
                  const std::string byte = pty.Receive(1, POLL_SLICE);
                  if (byte.empty()) {
                      continue;
                  }
                  if (byte != "\r") {
                      line += byte;
                      continue;
                  }
                  Answer(pty, line);
                  line.clear();
              }
          }) {}

    bool SawEnd() const { return m_sawEnd; }

private:
    void Answer(const Pty& pty, const std::string& command) {
        if (command == "Q1") {
            pty.Send(m_testing ? "(230.0 230.0 230.0 021 50.0 2.05 25.0 00001101\r"
                               : "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r");
        } else if (command == "F") {
            pty.Send("#230.0 004 024.0 50.0\r");
        } else if (command == "T") {
            m_testing = true;
        } else if (command == "CT") {
            m_testing = false;
            m_sawEnd = true;
        }
    }

    std::atomic<bool> m_testing{false};
    std::atomic<bool> m_sawEnd{false};
    std::jthread m_thread;
};

using BatteryTestButtonTest = ServiceWindowFixture;

TEST_F(BatteryTestButtonTest, FollowsTheTestOnTheChartAndASecondClickEndsIt) {
    auto* button = Button(ctl::IDC_BATTERY_TEST);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Battery Test"));
    const UpsUnderTest ups(m_pty);
    Open(1);
    button->click();
    // The reading before the test and one in it.
    ASSERT_TRUE(RunUntil([&] { return Window().Chart().SampleCount() >= 2; }, DEADLINE));
    EXPECT_DOUBLE_EQ(Window().Chart().LastValue(3), 2.05);
    // The cycle would put its commands between the test's readings.
    Button(ctl::IDC_BEGIN_AUTO_SEND)->click();
    const std::string refused =
        "no automatic cycle: a battery test is running: the cycle's commands would mix with its readings";
    EXPECT_TRUE(RunUntil([&] { return Logged(Log(), refused); }, DEADLINE));
    EXPECT_FALSE(Button(ctl::IDC_STOP_AUTO_SEND)->isEnabled());
    button->click();
    ASSERT_TRUE(RunUntil([&] { return !Dialog().BatteryTestRunning(); }, DEADLINE));
    // A stop sends CT without waiting for an answer: the unit reads it on its own time.
    EXPECT_TRUE(RunUntil([&] { return ups.SawEnd(); }, DEADLINE));
    const BatteryTestResult result = Dialog().LastBatteryTest();
    EXPECT_TRUE(result.endedByTool);
    EXPECT_FALSE(result.passed);
    EXPECT_TRUE(RunUntil([&] { return Logged(Log(), "battery test: the tool ended the test (CT)"); }, DEADLINE));
}

TEST_F(BatteryTestButtonTest, WithoutADeviceItAsksForOne) {
    Button(ctl::IDC_BATTERY_TEST)->click();
    EXPECT_TRUE(RunUntil([&] { return Logged(Log(), "Please open device first!"); }, DEADLINE));
    EXPECT_FALSE(Dialog().BatteryTestRunning());
}

}  // namespace
