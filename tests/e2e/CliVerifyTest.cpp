// The check after an update: the UPS's firmware version before and after
// it, in the details and in the JSON result, and what a unit that reports
// another version, or none, makes of the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "NamedCases.h"

namespace {

using named_cases::PrintTo;

using namespace cli_test;

constexpr const char* VERSION_BEFORE = "04.00.07";  // the simulator's FWV
constexpr const char* VERSION_AFTER = "04.01.00";

struct VerifyCase {
    const char* name;
    std::vector<std::string> simulator;  // beyond hid (and --version-after 04.01.00 unless given)
    std::vector<std::string> check;
    int exit;
    const char* versionAfter;  // nullptr: JSON null
    const char* reason;
};


class CliVerifyTest : public testing::TestWithParam<VerifyCase> {};

TEST_P(CliVerifyTest, ReportsBothVersionsAndJudgesTheOneAfter) {
    const VerifyCase& c = GetParam();
    TempDir logs;
    const std::string received = (logs.Path() / "received").string();
    std::vector<std::string> simulator{"hid", "--record", received};
    if (std::find(c.simulator.begin(), c.simulator.end(), "--version-after") == c.simulator.end()) {
        simulator.insert(simulator.end(), {"--version-after", VERSION_AFTER});
    }
    simulator.insert(simulator.end(), c.simulator.begin(), c.simulator.end());
    UpssimProcess sim(simulator);
    CliWorkshop shop;
    shop.Hid(sim.FirstLine());
    std::vector<std::string> args{"--json", "update", "ups", FIXTURE, "--protect-section"};
    args.insert(args.end(), c.check.begin(), c.check.end());
    const RunResult run = shop.Run(args);
    EXPECT_EQ(run.exitCode, c.exit) << run.out;

    const std::vector<nlohmann::ordered_json> lines = JsonLines(run.out);
    ASSERT_FALSE(lines.empty());
    const nlohmann::ordered_json& result = lines.back();
    EXPECT_EQ(result["exit"], c.exit);
    EXPECT_EQ(result["version_before"], VERSION_BEFORE);
    EXPECT_EQ(result["version_after"], c.versionAfter == nullptr ? nlohmann::ordered_json() : c.versionAfter);
    EXPECT_TRUE(Contains(result["reason"].get<std::string>(), c.reason)) << result["reason"];
    // The transfer itself succeeded whatever the check found.
    std::vector<std::string> texts;
    for (const nlohmann::ordered_json& line : Events(lines, "line")) {
        texts.push_back(line["text"]);
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "UPS firmware update successful!"), texts.end());
    sim.Stop();
    // Asked before the readiness check, and again after the end frame.
    const std::string wire = ReadFileBytes(received);
    EXPECT_LT(wire.find("FWV\r"), wire.find("DFU\r"));
    EXPECT_NE(wire.find("FWV\r", wire.find("EOF")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, CliVerifyTest,
    testing::Values(VerifyCase{"Verify", {"--restart-time", "1500"}, {"--verify"}, 0, VERSION_AFTER, ""},
                    VerifyCase{"ExpectedVersionCame", {}, {"--expect-version", VERSION_AFTER}, 0, VERSION_AFTER, ""},
                    VerifyCase{"AnotherVersionCame",
                               {},
                               {"--expect-version", "04.02.00", "--restart-wait", "2"},
                               5,
                               VERSION_AFTER,
                               "the unit reports firmware version 04.01.00 after the update, not 04.02.00"},
                    // Bytes that are no text tell no version, whatever their shape. The
                    // NULs that end the first 8-byte report are its zero fill.
                    VerifyCase{"UnprintableVersionAfterTheUpdate",
                               {"--version-after", "\\x00\\x00\\x00\\x00(\\x00"},
                               {"--verify", "--restart-wait", "2"},
                               4,
                               nullptr,
                               "the unit told no firmware version within 2 s after the update: it answered "
                               "\"(FWV \\x00(\\x00\""},
                    VerifyCase{"ControlCharacterInTheVersion",
                               {"--version-after", "04.01\\x07.00"},
                               {"--expect-version", "04.01.00", "--restart-wait", "2"},
                               4,
                               nullptr,
                               "the unit told no firmware version within 2 s after the update"},
                    VerifyCase{"NoAnswerAfterTheUpdate",
                               {"--restart-time", "600000"},
                               {"--verify", "--restart-wait", "2"},
                               4,
                               nullptr,
                               "the unit told no firmware version within 2 s after the update"}),
    named_cases::ByName());

// Over RS232 the unit is asked at the console's rate, before the readiness
// check and once the port is back at 2400 baud after the transfer.
TEST(CliVerifySerialTest, AsksTheVersionAtTheConsoleRateAndTellsBothInItsDetails) {
    TempDir logs;
    const std::string speedLog = (logs.Path() / "speeds").string();
    UpssimProcess sim({"serial", "--version-after", "05.00", "--restart-time", "1000", "--speed-log", speedLog});
    CliWorkshop shop;
    shop.Serial(sim.FirstLine());
    const RunResult result = shop.Run({"update", "ups", FIXTURE, "--verify"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: firmware version before the update: 04.00.07 (FWV)\n"))
        << result.err;
    EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: firmware version after the update: 05.00 (FWV)\n"));
    sim.Stop();
    const std::string speeds = ReadFileBytes(speedLog);
    EXPECT_EQ(speeds.rfind("2400 command FWV\n2400 command ICP\n", 0), 0U) << speeds;
    EXPECT_TRUE(Contains(speeds.substr(speeds.find("9600 end\n")), "2400 command FWV\n")) << speeds;
}

}  // namespace
