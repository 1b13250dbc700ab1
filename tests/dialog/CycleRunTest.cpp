// The automatic cycle as an operation of its own: a session, a log, its two
// stops and a request, without the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SessionBench.h"
#include "dialog/CommandExchangeRun.h"
#include "dialog/CycleJob.h"
#include "dialog/CycleRun.h"

namespace {

std::tm FixedTime() { return LocalTime(2012, 5, 5, 7, 8, 9); }

const std::string BEGIN_LINE = "\rTest Begin Time: 2012/5/5 7:8:9----------------------\r\r";
const std::string FINISH_LINE = "\r\rTest Finish Time: 2012/5/5 7:8:9----------------------\r";
constexpr std::chrono::seconds DEADLINE{10};

// The presets with these texts enabled, in slot order.
CycleRequest RequestOf(const std::vector<std::string>& enabled) {
    CycleRequest request;
    for (std::size_t i = 0; i < enabled.size(); ++i) {
        request.presets[i].enable = 1;
        std::memcpy(request.presets[i].text.data(), enabled[i].data(), enabled[i].size());
    }
    request.clock = FixedTime;
    return request;
}

TEST(CycleRunTest, RoundsOfTheSelectedPresetsAreLoggedCountedAndEndAtTheStop) {
    SerialBench bench;
    StopFlag stopAutoSend;
    CycleResult cycle;
    std::thread worker([&] {
        cycle = CycleRun(bench.session, bench.events, bench.stop, stopAutoSend).Run(RequestOf({"Q1\r", "FWV\r"}));
    });
    EXPECT_EQ(bench.pty.Receive(3), "Q1\r");
    ASSERT_TRUE(bench.pty.Send("(230.0\r"));
    EXPECT_EQ(bench.pty.Receive(4), "FWV\r");
    ASSERT_TRUE(bench.pty.Send("(FWV 1\r"));
    EXPECT_EQ(bench.pty.Receive(3), "Q1\r");  // the second round
    stopAutoSend.Request();  // the exchange under way still ends
    ASSERT_TRUE(bench.pty.Send("(231.0\r"));
    worker.join();

    EXPECT_EQ(cycle.exchanges, 3);
    EXPECT_EQ(cycle.sent, 3);
    EXPECT_EQ(cycle.answered, 3);
    EXPECT_TRUE(cycle.testLogWhole);
    EXPECT_EQ(cycle.outcome, Outcome::Succeeded);
    EXPECT_EQ(ReadFileBytes(bench.dir.Path() / "UPSlog.txt"),
              BEGIN_LINE + "Q1\r(230.0\rFWV\r(FWV 1\rQ1\r(231.0\r" + FINISH_LINE);
    // The first round's result; the second ended with the stop, the cycle's
    // result is the front end's to post.
    const std::vector<OperationResult> results = bench.view.Results();
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].operation, Operation::CycleRound);
    EXPECT_EQ(results[0].outcome, Outcome::Succeeded);
    // The controls the cycle drives: off while it runs, back at its end.
    EXPECT_EQ(bench.view.Enabled(1024), true);
    EXPECT_EQ(bench.view.Enabled(1025), false);
    EXPECT_EQ(bench.view.Enabled(1037), true);
}

// Closing cuts the pause before a preset short: nothing more is sent, and
// the test log still gets its finish line.
TEST(CycleRunTest, ClosingEndsItAtOnceWithTheTestLogWhole) {
    HidBench bench;
    StopFlag stopAutoSend;
    bench.stop.Request();
    const CycleResult cycle = CycleRun(bench.session, bench.events, bench.stop, stopAutoSend).Run(RequestOf({"Q1\r"}));
    EXPECT_EQ(cycle.exchanges, 0);
    EXPECT_TRUE(bench.device->Pending().empty());
    EXPECT_EQ(ReadFileBytes(bench.dir.Path() / "UPSlog.txt"), BEGIN_LINE + FINISH_LINE);
    EXPECT_EQ(bench.view.Log().back(), "------------------------------------");
}

// A typed command that comes while the cycle has the link waits for the
// exchange under way, then goes whole, its lines and its reply's together,
// before the cycle's next command, which waits its turn in silence.
TEST(CycleRunTest, ATypedCommandGoesWholeBetweenTwoOfItsExchanges) {
    SerialBench bench;
    StopFlag stopAutoSend;
    std::thread cycle([&] {
        CycleRun(bench.session, bench.events, bench.stop, stopAutoSend).Run(RequestOf({"Q1\r", "Lf ?\r"}));
    });
    ASSERT_EQ(bench.pty.Receive(3), "Q1\r");
    std::thread typed([&] { CommandExchangeRun(bench.session, bench.events, bench.stop).Run({"I", true}); });
    ASSERT_TRUE(bench.session.Lease().AwaitWaiting(1, DEADLINE));
    ASSERT_TRUE(bench.pty.Send("(230.0\r"));
    ASSERT_EQ(bench.pty.Receive(2), "I\r");
    // The cycle's next exchange waits for the link now.
    ASSERT_TRUE(bench.session.Lease().AwaitWaiting(1, DEADLINE));
    ASSERT_TRUE(bench.pty.Send("#UPS 1\r"));
    typed.join();
    ASSERT_EQ(bench.pty.Receive(5), "Lf ?\r");
    ASSERT_TRUE(bench.pty.Send("(LF 50.0\r"));
    ASSERT_TRUE(bench.view.WaitForLine("(LF 50.0\r"));
    stopAutoSend.Request();
    bench.stop.Request();  // no further exchange
    cycle.join();

    const std::vector<std::string> log = bench.view.Log();
    const auto first = std::find(log.begin(), log.end(), "Q1");
    ASSERT_NE(first, log.end());
    EXPECT_EQ(std::vector<std::string>(first, std::min(first + 7, log.end())),
              (std::vector<std::string>{"Q1", "(230.0\r", "Send UPS command", "I", "#UPS 1\r", "Lf ?", "(LF 50.0\r"}));
    // The test log has the cycle's exchanges alone.
    const std::string file = ReadFileBytes(bench.dir.Path() / "UPSlog.txt");
    EXPECT_EQ(file.rfind(BEGIN_LINE + "Q1\r(230.0\rLf ?\r(LF 50.0\r", 0), 0U) << file;
}

// A unit unplugged while the cycle waits for its answer did not leave the
// answer out: the cycle logs no empty line for it, says why in the detail
// and ends.
TEST(CycleRunTest, AnUnplugDuringAnExchangeLogsNoEmptyLine) {
    HidBench bench;
    StopFlag stopAutoSend;
    CycleResult result;
    std::thread cycle([&] {
        result = CycleRun(bench.session, bench.events, bench.stop, stopAutoSend).Run(RequestOf({"Q1\r"}));
    });
    ASSERT_EQ(bench.device->Receive(36).size(), 36U);
    bench.device->Unplug();
    cycle.join();

    const std::vector<std::string> log = bench.view.Log();
    const auto q1 = std::find(log.begin(), log.end(), "Q1");
    ASSERT_NE(q1, log.end());
    ASSERT_NE(q1 + 1, log.end());
    EXPECT_EQ(*(q1 + 1), "The auto send command thread Eixt!");
    EXPECT_EQ(std::count(log.begin(), log.end(), ""), 0);
    ASSERT_FALSE(bench.view.Details().empty());
    EXPECT_NE(bench.view.Details().back().find("the device went away"), std::string::npos)
        << bench.view.Details().back();
    ASSERT_TRUE(result.gone.has_value());
    EXPECT_EQ(result.outcome, Outcome::Failed);
}

}  // namespace
