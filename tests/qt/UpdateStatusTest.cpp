// The line under the firmware panels: an update's time so far and about how
// long it still needs while it runs, and how and when it ended until the
// next one begins.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <thread>

#include "DialogAnswerer.h"
#include "ServiceWindowFixture.h"
#include "qt/UpdateStatus.h"

using namespace std::chrono_literals;
using namespace transfer_player;

namespace {

using Clock = UpdateStatus::Clock;

// The bar decides whether the line speaks of the UPS or the USB firmware; the percent's control is
// the same for both. Elapsed time is counted from monotonicTime, which the caller picks.
Event ProgressAt(int percent, Clock::time_point time, int bar = ctl::IDC_UPS_PROGRESS) {
    Event event = ProgressEvent{bar, ctl::IDC_UPS_PERCENT, percent, std::to_string(percent) + " %"};
    event.monotonicTime = time;
    event.wallTime = std::chrono::system_clock::now();
    return event;
}

// Sets no monotonicTime: how long the update took comes from the progress events before it.
Event UpdateResult(Outcome outcome, std::string reason) {
    Event event = OperationResult{Operation::Update, outcome, std::move(reason)};
    event.wallTime = std::chrono::system_clock::now();
    return event;
}

// "at 14:02:11" of now, give or take the second that may turn meanwhile.
QString ClockPattern() { return QStringLiteral("\\d\\d:\\d\\d:\\d\\d"); }

// Seconds have two digits, and minutes too once there are hours: 754 s is 12 * 60 + 34, and 3723 s
// is 3600 + 2 * 60 + 3, so 1:02:03. A negative span reads as zero.
TEST(UpdateStatusTest, DurationsReadAsClocks) {
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "0:00"}, {7, "0:07"}, {754, "12:34"}, {3723, "1:02:03"}, {-5, "0:00"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(UpdateStatus::DurationText(std::chrono::seconds(seconds)), QLatin1String(text)) << seconds;
    }
}

TEST(UpdateStatusTest, TellsTimeSoFarAndLeftThenHowItEndedUntilTheNext) {
    UpdateStatus line;
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    // Captured by reference, so each later assignment to now moves the line's time without real
    // waiting.
    line.SetClock([&now] { return now; });

    line.Take(ProgressAt(0, start));
    EXPECT_TRUE(line.Running());
    EXPECT_EQ(line.text(), QStringLiteral("UPS firmware update: 0 %, 0:00 elapsed"));
    now = start + 10s;
    // A quarter took 10 s, so the whole would take 40 s and 30 s are left. At 0 % there was no
    // speed to reckon with, hence no time left in the text above.
    line.Take(ProgressAt(25, now));
    EXPECT_EQ(line.text(), QStringLiteral("UPS firmware update: 25 %, 0:10 elapsed, about 0:30 left"));
    // A slow step: the time goes on without a new percent.
    now = start + 14s;
    // No event comes here, so the line has to renew its text by itself while RunUntil waits. The
    // time left counts down from the last step's estimate, 30 - 4 = 26 s; reckoned anew from 25 %
    // in 14 s it would have grown to 42 s.
    EXPECT_TRUE(RunUntil([&] { return line.text().contains(QLatin1String("0:14 elapsed, about 0:26 left")); }, 5s))
        << line.text().toStdString();
    now = start + 20s;
    line.Take(ProgressAt(50, now));
    EXPECT_EQ(line.text(), QStringLiteral("UPS firmware update: 50 %, 0:20 elapsed, about 0:20 left"));

    // The closing box waits for the user; the update's time stopped at its last step.
    now = start + 90s;
    // The clock stands at 90 s, yet the duration stays 0:20, the time of the 50 % step. The
    // outcome comes with the result below, so until then the line says just "ended".
    line.TransferEnded();
    EXPECT_FALSE(line.Running());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^UPS firmware update: 50 %, ended at ") + ClockPattern() +
                                   QStringLiteral(" after 0:20$"))
                    .match(line.text()).hasMatch())
        << line.text().toStdString();
    line.Take(UpdateResult(Outcome::Failed, "the transfer did not reach its end"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^UPS firmware update failed at ") + ClockPattern() +
                                   QStringLiteral(" after 0:20: the transfer did not reach its end$"))
                    .match(line.text()).hasMatch())
        << line.text().toStdString();
    // It stays while other work goes on, until the next update.
    line.Take(ProgressEvent{ctl::IDC_UPS_PROGRESS, ctl::IDC_UPS_PERCENT, 0, ""});
    // Neither the bar set to 0 with an empty text nor another operation's result may replace the
    // failure.
    line.Take(OperationResult{Operation::Send, Outcome::Succeeded, ""});
    EXPECT_TRUE(line.text().startsWith(QLatin1String("UPS firmware update failed at ")));
    line.Take(ProgressAt(0, now, ctl::IDC_USB_PROGRESS));
    EXPECT_EQ(line.text(), QStringLiteral("USB firmware update: 0 %, 0:00 elapsed"));
}

TEST(UpdateStatusTest, CountsFramesWhileItRunsAndForgetsWhenAnotherUnitOpens) {
    UpdateStatus line;
    line.SetUnit(QStringLiteral("TR3000 \u2014 /dev/hidraw3"));
    Event step = ProgressAt(25, Clock::now(), ctl::IDC_USB_PROGRESS);
    std::get<ProgressEvent>(step.data).framesSent = 10;
    std::get<ProgressEvent>(step.data).framesToSend = 40;
    line.Take(step);
    // No clock is set in this test, so the rest of the text, which depends on real time, is left
    // unchecked.
    EXPECT_TRUE(line.text().startsWith(QStringLiteral("USB firmware update of TR3000 \u2014 /dev/hidraw3: 25 %, 10 of 40 frames sent, ")))
        << line.text().toStdString();
    line.Clear();
    EXPECT_FALSE(line.Running());
    EXPECT_EQ(line.text(), QString());
}

TEST(UpdateStatusTest, AnUpdateThatNeverBeganSaysWhy) {
    UpdateStatus line;
    // No progress came before, so the text names neither UPS nor USB and gives no duration.
    line.Take(UpdateResult(Outcome::NoAnswer, "no reply to DFU"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Firmware update failed at ") + ClockPattern() +
                                   QStringLiteral(": no reply to DFU$"))
                    .match(line.text()).hasMatch())
        << line.text().toStdString();
}

using UpdateLineInTheWindowTest = ServiceWindowFixture;

TEST_F(UpdateLineInTheWindowTest, FollowsARealUpdateToItsEnd) {
    Open(0);
    WriteImage(20);
    const DialogAnswerer answerer;
    const UpdateStatus& line = Window().UpdateLine();
    EXPECT_TRUE(line.isVisible());
    std::thread ups([&] {
        AnswerHidReadiness(*m_device, {"FLH\r"});
        PlayHid(*m_device, Acknowledge);
    });
    Dialog().OnUpsUpdateFirmware();
    const bool ended = RunUntil([&] { return line.text().contains(QLatin1String(" succeeded at ")); }, 20s);
    // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the whole program.
    ups.join();
    ASSERT_TRUE(ended) << line.text().toStdString();
    // Of the open unit, with the frames sent: twenty records of two.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^UPS firmware update of ") +
                                   QRegularExpression::escape(Window().UnitText()) + QStringLiteral(" succeeded at ") +
                                   ClockPattern() + QStringLiteral(" after \\d:\\d\\d, 40 of 40 frames sent$"))
                    .match(line.text()).hasMatch())
        << line.text().toStdString();
    ASSERT_EQ(answerer.Boxes().size(), 1U);
}

}  // namespace
