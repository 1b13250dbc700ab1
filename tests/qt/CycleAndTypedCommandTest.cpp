// The service view's cycle with the technician at the window: a command
// typed while the cycle runs goes between two of its exchanges and is
// logged with its reply, and a unit unplugged during the cycle leaves no
// empty line behind.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "ServiceWindowFixture.h"

namespace {

constexpr std::chrono::seconds DEADLINE{20};
constexpr std::size_t OUTPUT_REPORT = 36;  // as the fixture's device declares it
const std::string EXIT_LINE = "The auto send command thread Eixt!";

// A reply as the device sends it: input reports of 8 data bytes, zero filled.
std::string InReports(std::string reply) {
    reply.resize((reply.size() + 7) / 8 * 8, '\0');
    return reply;
}

// The data of an output report, up to its zero fill.
std::string CommandIn(const std::vector<unsigned char>& report) {
    const auto data = report.begin() + (report.empty() ? 0 : 1);
    return std::string(data, std::find(data, report.end(), '\0'));
}

std::vector<std::string> LinesFrom(const CLogListBox& log, const std::string& first) {
    std::vector<std::string> lines;
    for (int i = 0; i < log.Count(); ++i) {
        if (!lines.empty() || log.Line(i) == first) {
            lines.push_back(log.Line(i));
        }
    }
    return lines;
}

using CycleAndTypedCommandTest = ServiceWindowFixture;

TEST_F(CycleAndTypedCommandTest, ATypedCommandGoesBetweenTwoExchangesOfTheCycleWithItsReply) {
    using namespace ctl;
    Open(0);
    std::promise<void> typed;
    std::atomic<bool> firstCame{false};
    std::vector<std::string> wire;
    std::thread ups([&] {
        wire.push_back(CommandIn(m_device->Receive(OUTPUT_REPORT)));
        firstCame = true;
        // Answered once the command was typed: it waited for this exchange.
        typed.get_future().wait_for(DEADLINE);
        m_device->Send(InReports("(230.0\r"));
        wire.push_back(CommandIn(m_device->Receive(OUTPUT_REPORT)));
        m_device->Send(InReports("#UPS 1\r"));
        wire.push_back(CommandIn(m_device->Receive(OUTPUT_REPORT)));
        m_device->Send(InReports("(231.0\r"));
    });
    Button(IDC_BEGIN_AUTO_SEND)->click();  // Q1 alone is ticked
    ASSERT_TRUE(RunUntil([&] { return firstCame.load(); }, DEADLINE));
    Window().ControlAs<QLineEdit>(IDC_COMMAND_EDIT)->setText(QStringLiteral("I"));
    // Usable while the cycle runs.
    ASSERT_TRUE(Button(IDC_SEND_COMMAND)->isEnabled());
    Button(IDC_SEND_COMMAND)->click();
    typed.set_value();
    ASSERT_TRUE(RunUntil([&] { return Logged(Log(), "(231.0\r"); }, DEADLINE));
    Button(IDC_STOP_AUTO_SEND)->click();
    ups.join();
    ASSERT_TRUE(RunUntil([&] { return Logged(Log(), EXIT_LINE); }, DEADLINE));

    EXPECT_EQ(wire, (std::vector<std::string>{"Q1\r", "I\r", "Q1\r"}));
    std::vector<std::string> lines = LinesFrom(Log(), "Q1");
    lines.resize(std::min<std::size_t>(lines.size(), 7));
    EXPECT_EQ(lines, (std::vector<std::string>{"Q1", "(230.0\r", "Send UPS command", "I", "#UPS 1\r", "Q1",
                                               "(231.0\r"}));
    ASSERT_TRUE(RunUntil([&] { return Button(IDC_SEND_COMMAND)->isEnabled(); }, DEADLINE));
}

// The unit goes while the cycle waits for its answer: the log tells that it
// went away, and no empty line stands for an answer it never owed.
TEST_F(CycleAndTypedCommandTest, AUnitUnpluggedDuringTheCycleLeavesNoEmptyLine) {
    using namespace ctl;
    Open(0);
    std::atomic<bool> sent{false};
    std::thread ups([&] {
        m_device->Receive(OUTPUT_REPORT);
        sent = true;
    });
    Button(IDC_BEGIN_AUTO_SEND)->click();
    ASSERT_TRUE(RunUntil([&] { return sent.load(); }, DEADLINE));
    ups.join();
    m_device->Unplug();
    ASSERT_TRUE(RunUntil([&] { return Logged(Log(), EXIT_LINE) && Button(IDC_OPEN_DEVICE)->isEnabled(); }, DEADLINE));

    const std::vector<std::string> lines = LinesFrom(Log(), "Q1");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string()), 0) << ::testing::PrintToString(lines);
    bool toldGone = false;
    for (const std::string& line : lines) {
        toldGone = toldGone || line.find("the device went away") != std::string::npos;
    }
    EXPECT_TRUE(toldGone) << ::testing::PrintToString(lines);
}

}  // namespace
