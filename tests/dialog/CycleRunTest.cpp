// The automatic cycle as an operation of its own: a session, a log, its two
// stops and a request, without the dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "SessionBench.h"
#include "dialog/CycleJob.h"
#include "dialog/CycleRun.h"

namespace {

std::tm FixedTime() { return LocalTime(2012, 5, 5, 7, 8, 9); }

const std::string BEGIN_LINE = "\rTest Begin Time: 2012/5/5 7:8:9----------------------\r\r";
const std::string FINISH_LINE = "\r\rTest Finish Time: 2012/5/5 7:8:9----------------------\r";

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

}  // namespace
