// battery-test against the simulator's battery: the verdict in the exit code
// and the JSON result with the readings, the test ended (CT) whenever the
// tool cuts it short.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "NamedCases.h"

namespace {

using named_cases::PrintTo;

using namespace cli_test;
using Json = nlohmann::ordered_json;

// A simulator of either link that records what it receives, and the tool set up for it.
struct BatteryBench {
    TempDir dir;
    std::string received = (dir.Path() / "received").string();
    UpssimProcess sim;
    CliWorkshop cli;

    BatteryBench(const std::string& link, std::vector<std::string> options)
        : sim([&] {
              options.insert(options.begin(), {link, "--record", received});
              return options;
          }()) {
        if (link == "serial") {
            cli.Serial(sim.FirstLine());
        } else {
            cli.Hid(sim.FirstLine());
        }
    }
    // What the simulator received, once it has taken all of it.
    std::string Received() {
        sim.Stop();
        return ReadFileBytes(received);
    }
};

Json ResultOf(const std::string& out) {
    const std::vector<Json> objects = JsonLines(out);
    return objects.empty() ? Json() : objects.back();
}

TEST(CliBatteryTest, AHealthyBatteryPassesWithItsReadings) {
    BatteryBench bench("hid", {});
    const RunResult run = bench.cli.Run({"--json", "battery-test", "--csv", "readings.csv"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const Json result = ResultOf(run.out);
    ASSERT_EQ(result.value("event", ""), "result");
    const Json& test = result["battery_test"];
    EXPECT_EQ(test["verdict"], "passed");
    EXPECT_EQ(test["command"], "T");
    EXPECT_EQ(test["battery_voltage_bound"], 1.75);
    EXPECT_FALSE(test["ended_by_tool"].get<bool>());
    // The simulated test lasts 10 s: in test all along, the bit clear in the last reading.
    const Json& readings = test["readings"];
    ASSERT_GE(readings.size(), 5U) << test.dump();
    EXPECT_TRUE(readings[0]["test_in_progress"].get<bool>());
    EXPECT_LT(readings[0]["battery.voltage"].get<double>(), 2.27);
    EXPECT_FALSE(readings.back()["test_in_progress"].get<bool>());
    EXPECT_GE(test["test_seconds"].get<double>(), 9.0);
    // Every exchange is a row of the CSV: F, the test command, and a Q1 per reading.
    const std::string csv = bench.cli.File("readings.csv");
    EXPECT_TRUE(Contains(csv, ",T,")) << csv;
    EXPECT_TRUE(Contains(csv, ",F,#230.0 004 048.0 50.0,"));
    EXPECT_FALSE(Contains(bench.Received(), "CT\r"));
}

struct FailCase {
    const char* name;
    const char* link;
    std::vector<std::string> sim;
    const char* reason;
    bool endedByTool;
};

class CliBatteryFailTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(CliBatteryFailTest, FailsWithExitFiveAndTheReason) {
    const FailCase& c = GetParam();
    BatteryBench bench(c.link, c.sim);
    const RunResult run = bench.cli.Run({"--json", "battery-test"});
    EXPECT_EQ(run.exitCode, 5) << run.out;
    const Json result = ResultOf(run.out);
    EXPECT_EQ(result["exit"], 5);
    EXPECT_TRUE(Contains(result.value("reason", ""), c.reason)) << result.dump();
    const Json& test = result["battery_test"];
    EXPECT_EQ(test["verdict"], "failed");
    EXPECT_EQ(test["ended_by_tool"], c.endedByTool);
    EXPECT_EQ(Contains(bench.Received(), "CT\r"), c.endedByTool);
}

// A UPS that cannot be tested ends the run as the man page says: 5 when it
// answered, but not with its status; 4 when it did not answer. 1 is Ctrl-C's.
struct UntestedCase {
    const char* name;
    std::vector<std::string> sim;
    int exit;
    const char* reason;
};

class CliBatteryUntestedTest : public ::testing::TestWithParam<UntestedCase> {};

TEST_P(CliBatteryUntestedTest, EndsWithTheExitCodeOfWhatTheUpsDid) {
    const UntestedCase& c = GetParam();
    BatteryBench bench("serial", c.sim);
    const RunResult run = bench.cli.Run({"--json", "battery-test"});
    EXPECT_EQ(run.exitCode, c.exit) << run.out;
    const Json result = ResultOf(run.out);
    EXPECT_EQ(result["exit"], c.exit);
    EXPECT_FALSE(result["ok"].get<bool>());
    EXPECT_TRUE(Contains(result.value("reason", ""), c.reason)) << result.dump();
    EXPECT_EQ(result["battery_test"]["verdict"], "failed");
    EXPECT_FALSE(Contains(bench.Received(), "T\r")) << "a UPS without a status was tested";
}

INSTANTIATE_TEST_SUITE_P(
    Units, CliBatteryUntestedTest,
    ::testing::Values(UntestedCase{"Refused", {"--reply-to-all", "--reply", "NAK"}, 5, "no status came before the test"},
                      UntestedCase{"NoStatus", {"--reply-to-all", "--reply", "(230.0 garbled"}, 5,
                                   "no status came before the test"},
                      UntestedCase{"Silent", {"--silent"}, 4, "no status came before the test"}),
    named_cases::ByName());

INSTANTIATE_TEST_SUITE_P(
    Batteries, CliBatteryFailTest,
    ::testing::Values(FailCase{"WeakBattery", "serial", {"--weak-battery"}, "below 1.75 V", true},
                      FailCase{"Refused", "hid", {"--refuse-test"}, "the UPS refused the test (it answered NAK)", false}),
    named_cases::ByName());

TEST(CliBatteryTest, CtrlCEndsTheTestWithCt) {
    BatteryBench bench("serial", {});
    ChildProcess run(CLI_PATH, {"--json", "battery-test", "--deep"}, bench.cli.options);
    // A reading in test: ups.status carries CAL.
    ASSERT_TRUE(run.WaitForOutput([](const std::string& out) { return Contains(out, "CAL"); }, std::chrono::seconds(20)))
        << run.Stdout();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(std::chrono::seconds(20)), 1) << run.Stdout();
    const Json result = ResultOf(run.Stdout());
    EXPECT_EQ(result["exit"], 1);
    EXPECT_TRUE(Contains(result.value("reason", ""), "stopped by a signal")) << result.dump();
    EXPECT_TRUE(result["battery_test"]["ended_by_tool"].get<bool>());
    EXPECT_GE(result["battery_test"]["readings"].size(), 1U);
    const std::string received = bench.Received();
    EXPECT_TRUE(Contains(received, "TL\r"));
    EXPECT_TRUE(Contains(received, "CT\r")) << received;
}

// Ctrl-C while the run waits for an answer to the test command (which a UPS
// never sends): the wait ends at once, CT goes out without one either, and
// the run ends well within the 2 s that each of those waits would take.
TEST(CliBatteryTest, CtrlCCutsTheWaitForTheTestCommandShort) {
    constexpr std::chrono::milliseconds STOP_BOUND{2000};
    BatteryBench bench("serial", {});
    ChildProcess run(CLI_PATH, {"--json", "battery-test"}, bench.cli.options);
    ASSERT_TRUE(WaitForFile(
        bench.received, [](const std::string& bytes) { return Contains(bytes, "T\r"); }, std::chrono::seconds(20)))
        << run.Stdout();
    const auto stopped = std::chrono::steady_clock::now();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(std::chrono::seconds(20)), 1) << run.Stdout();
    EXPECT_LE(std::chrono::steady_clock::now() - stopped, STOP_BOUND);
    const Json result = ResultOf(run.Stdout());
    EXPECT_TRUE(Contains(result.value("reason", ""), "stopped by a signal")) << result.dump();
    EXPECT_EQ(result["battery_test"]["verdict"], "failed");
    EXPECT_TRUE(result["battery_test"]["ended_by_tool"].get<bool>());
    const std::string received = bench.Received();
    EXPECT_TRUE(Contains(received.substr(received.find("T\r")), "CT\r")) << received;
}

}  // namespace
