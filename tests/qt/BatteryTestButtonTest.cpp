// The service view's "Battery Test": the same test as the command line's,
// only with a unit open, its readings on the chart, a second click ("Stop
// Battery Test") that ends it with CT, and its verdict in a box and on the
// status strip until the next reading.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <mutex>
#include <thread>

#include "DialogAnswerer.h"
#include "ServiceWindowFixture.h"
#include "qt/BatteryVerdict.h"
#include "qt/CycleChart.h"
#include "qt/FittedLabel.h"
#include "qt/StatusStrip.h"

namespace {

constexpr std::chrono::seconds DEADLINE{20};
constexpr std::chrono::milliseconds POLL_SLICE{100};

// A UPS on the pseudo-terminal that takes its battery test when told and
// keeps at it until CT.
class UpsUnderTest {
public:
    // A UPS that refuses tests answers T with NAK.
    explicit UpsUnderTest(const Pty& pty, bool refuses = false)
        : m_refuses(refuses),
          m_thread([&pty, this](std::stop_token stop) {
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
        } else if (command == "T" && m_refuses) {
            pty.Send("NAK\r");
        } else if (command == "T") {
            m_testing = true;
        } else if (command == "CT") {
            m_testing = false;
            m_sawEnd = true;
        }
    }

    const bool m_refuses;
    std::atomic<bool> m_testing{false};
    std::atomic<bool> m_sawEnd{false};
    std::jthread m_thread;
};

using BatteryTestButtonTest = ServiceWindowFixture;

TEST_F(BatteryTestButtonTest, FollowsTheTestOnTheChartAndASecondClickEndsIt) {
    auto* button = Button(ctl::IDC_BATTERY_TEST);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Battery Test"));
    const UpsUnderTest ups(m_pty);
    Open(1);
    EXPECT_TRUE(button->isEnabled());
    // The cycle holds the unit: no test meanwhile.
    Button(ctl::IDC_BEGIN_AUTO_SEND)->click();
    ASSERT_TRUE(RunUntil([&] { return Button(ctl::IDC_STOP_AUTO_SEND)->isEnabled(); }, DEADLINE));
    EXPECT_FALSE(button->isEnabled());
    Button(ctl::IDC_STOP_AUTO_SEND)->click();
    ASSERT_TRUE(RunUntil([&] { return button->isEnabled(); }, DEADLINE));

    const int before = Window().Chart().SampleCount();
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("Stop Battery Test"));
    EXPECT_TRUE(button->isEnabled());
    // The reading before the test and one in it.
    ASSERT_TRUE(RunUntil([&] { return Window().Chart().SampleCount() >= before + 2; }, DEADLINE));
    EXPECT_DOUBLE_EQ(Window().Chart().LastValue(3), 2.05);
    // The cycle would put its commands between the test's readings.
    Button(ctl::IDC_BEGIN_AUTO_SEND)->click();
    const std::string refused =
        "no automatic cycle: a battery test is running: the cycle's commands would mix with its readings";
    EXPECT_TRUE(RunUntil([&] { return Logged(Log(), refused); }, DEADLINE));
    EXPECT_FALSE(Button(ctl::IDC_STOP_AUTO_SEND)->isEnabled());

    const DialogAnswerer answerer;
    button->click();
    ASSERT_TRUE(RunUntil([&] { return answerer.Boxes().size() == 1; }, DEADLINE));
    EXPECT_FALSE(Dialog().BatteryTestRunning());
    // A stop sends CT without waiting for an answer: the unit reads it on its own time.
    EXPECT_TRUE(RunUntil([&] { return ups.SawEnd(); }, DEADLINE));
    const BatteryTestResult result = Dialog().LastBatteryTest();
    EXPECT_TRUE(result.endedByTool);
    EXPECT_FALSE(result.passed);
    EXPECT_TRUE(Logged(Log(), "battery test: the tool ended the test (CT)"));
    EXPECT_EQ(answerer.Boxes()[0], "Battery test failed");
    EXPECT_EQ(answerer.Reasons()[0], result.Reason());
    EXPECT_EQ(button->text(), QStringLiteral("Battery Test"));
    EXPECT_TRUE(button->isEnabled());

    // The verdict stays on the strip until the next reading.
    const StatusStrip& strip = Window().Strip();
    EXPECT_TRUE(strip.Verdict().startsWith(QStringLiteral("Battery test failed at "))) << strip.Verdict().toStdString();
    EXPECT_TRUE(strip.Verdict().endsWith(QString::fromStdString(": " + result.Reason()))) << strip.Verdict().toStdString();
    EXPECT_TRUE(strip.VerdictLine().isVisible());
    const int read = Window().Chart().SampleCount();
    Window().ControlAs<QLineEdit>(ctl::IDC_COMMAND_EDIT)->setText(QStringLiteral("Q1"));
    Button(ctl::IDC_SEND_COMMAND)->click();
    ASSERT_TRUE(RunUntil([&] { return Window().Chart().SampleCount() > read; }, DEADLINE));
    EXPECT_TRUE(RunUntil([&] { return strip.Verdict().isEmpty(); }, DEADLINE)) << strip.Verdict().toStdString();
}

TEST_F(BatteryTestButtonTest, ARefusedTestIsToldInABoxWithTheUpsAnswerUnderIt) {
    const UpsUnderTest ups(m_pty, /*refuses=*/true);
    Open(1);
    const DialogAnswerer answerer;
    Button(ctl::IDC_BATTERY_TEST)->click();
    ASSERT_TRUE(RunUntil([&] { return answerer.Boxes().size() == 1; }, DEADLINE));
    EXPECT_EQ(answerer.Boxes()[0], "Battery test failed");
    EXPECT_EQ(answerer.Reasons()[0], "the UPS refused the test (it answered NAK)");
    EXPECT_EQ(Button(ctl::IDC_BATTERY_TEST)->text(), QStringLiteral("Battery Test"));
    EXPECT_TRUE(Window().Strip().Verdict().endsWith(QStringLiteral(": the UPS refused the test (it answered NAK)")));
}

// Without a unit the button is off, as "Send Command" is; the dialog's
// handler still asks for one and shows no verdict.
TEST_F(BatteryTestButtonTest, WithoutADeviceItIsOffAndItsHandlerAsksForOne) {
    EXPECT_FALSE(Button(ctl::IDC_BATTERY_TEST)->isEnabled());
    EXPECT_FALSE(Button(ctl::IDC_SEND_COMMAND)->isEnabled());
    const DialogAnswerer answerer;
    Dialog().OnBatteryTest();
    EXPECT_TRUE(RunUntil([&] { return Logged(Log(), "Please open device first!"); }, DEADLINE));
    EXPECT_FALSE(Dialog().BatteryTestRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_TRUE(Window().Strip().Verdict().isEmpty());
}

// What the box and the strip say: the headline, and under it why it failed
// or, when it passed, what the UPS did.
TEST(BatteryVerdictTest, SaysHowTheTestEndedAndWhy) {
    BatteryTestResult test;
    test.command = "T";
    test.testSeconds = 9.6;
    test.before = Q1Status{};
    test.before->batteryVoltage = 2.27;
    for (const double volts : {2.10, 2.05, 2.08}) {
        test.readings.push_back({1.0, Q1Status{}});
        test.readings.back().status.batteryVoltage = volts;
    }
    const auto ended = std::chrono::system_clock::now();
    const QString time = QDateTime::fromMSecsSinceEpoch(
                             std::chrono::duration_cast<std::chrono::milliseconds>(ended.time_since_epoch()).count())
                             .toString(QStringLiteral("HH:mm:ss"));
    const BatteryVerdict passed({Operation::BatteryTest, Outcome::Succeeded, ""}, test, ended);
    EXPECT_TRUE(passed.Passed());
    EXPECT_EQ(passed.Headline(), QStringLiteral("Battery test passed"));
    EXPECT_EQ(passed.Explanation(),
              QStringLiteral("the UPS tested for 9.6 s (T); battery voltage 2.27 V before, at least 2.05 V during it"));
    EXPECT_EQ(passed.StripText(), QStringLiteral("Battery test passed at ") + time + QStringLiteral(": ") + passed.Explanation());
    const BatteryVerdict failed({Operation::BatteryTest, Outcome::Refused, "the load dropped"}, test, ended);
    EXPECT_FALSE(failed.Passed());
    EXPECT_EQ(failed.Explanation(), QStringLiteral("the load dropped"));
    EXPECT_EQ(failed.StripText(), QStringLiteral("Battery test failed at ") + time + QStringLiteral(": the load dropped"));
}

}  // namespace
