// The battery test as an operation of its own: a session, a log, a stop and
// a request, without the dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "NamedCases.h"
#include "SessionBench.h"
#include "dialog/BatteryTestRun.h"

namespace {

using named_cases::PrintTo;

const std::string ON_LINE = "(230.0 229.0 230.0 021 50.0 27.30 25.0 00001001\r";
const std::string ON_BATTERY = "(000.0 229.0 230.0 021 50.0 27.30 25.0 10001001\r";
const std::string RATINGS = "#230.0 004 24.00 50.0\r";

// A UPS on the line that answers each command from a script, until the run
// has ended; the commands it got, in order.
class ScriptedConsole {
public:
    ScriptedConsole(const Pty& pty, std::map<std::string, std::string> answers)
        : m_pty(pty), m_answers(std::move(answers)), m_thread([this] { Play(); }) {}
    ~ScriptedConsole() { Finish(); }

    std::vector<std::string> Finish() {
        m_done = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_commands;
    }

private:
    void Play() {
        std::string command;
        while (!m_done) {
            const std::string byte = m_pty.Receive(1, std::chrono::milliseconds(100));
            command += byte;
            if (byte != "\r") {
                continue;
            }
            m_commands.push_back(command);
            const auto answer = m_answers.find(command);
            if (answer != m_answers.end()) {
                m_pty.Send(answer->second);
            }
            command.clear();
        }
    }

    const Pty& m_pty;
    std::map<std::string, std::string> m_answers;
    std::atomic<bool> m_done{false};
    std::vector<std::string> m_commands;
    std::thread m_thread;
};

struct RefusalCase {
    const char* name;
    std::map<std::string, std::string> answers;
    bool stopFirst;
    Outcome outcome;
    std::string reason;
    std::vector<std::string> commands;
};

class BatteryTestRunTest : public ::testing::TestWithParam<RefusalCase> {};

// Each way a test ends before the UPS tests at all: the commands that went
// out, and the verdict with its reason.
TEST_P(BatteryTestRunTest, EndsBeforeTheTestWithItsReason) {
    const RefusalCase& c = GetParam();
    SerialBench bench;
    ScriptedConsole console(bench.pty, c.answers);
    if (c.stopFirst) {
        bench.stop.Request();
    }
    ExchangeCut cut;
    const BatteryTestResult result = BatteryTestRun(bench.session, bench.events, bench.stop, cut).Run({});
    const std::vector<std::string> commands = console.Finish();

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.Reason().rfind(c.reason, 0), 0U) << result.Reason();
    EXPECT_EQ(commands, c.commands);
    EXPECT_FALSE(result.passed);
    // Every exchange is posted, with what its reply says.
    ASSERT_FALSE(bench.view.Exchanges().empty());
    EXPECT_EQ(bench.view.Exchanges().front().command, "Q1");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, BatteryTestRunTest,
    ::testing::Values(
        RefusalCase{"OnBattery", {{"Q1\r", ON_BATTERY}}, false, Outcome::Refused,
                    "the utility failed before the test", {"Q1\r"}},
        RefusalCase{"StoppedFirst", {{"Q1\r", ON_LINE}, {"F\r", RATINGS}}, true, Outcome::Failed,
                    "stopped before the test began", {"Q1\r", "F\r"}},
        RefusalCase{"TestRefused", {{"Q1\r", ON_LINE}, {"F\r", RATINGS}, {"T\r", "NAK\r"}}, false,
                    Outcome::Refused, "the UPS refused the test (it answered NAK)", {"Q1\r", "F\r", "T\r"}}),
    named_cases::ByName());

}  // namespace
