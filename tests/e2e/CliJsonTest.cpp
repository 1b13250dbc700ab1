// Results for scripts: JSON Lines, the status variables and the cycle's CSV.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "NamedCases.h"

namespace {

using named_cases::PrintTo;

using namespace cli_test;

// What the simulator's Q1 answer says.
const std::vector<std::pair<std::string, std::string>> Q1_VARIABLES{
    {"input.voltage", "230.0"},   {"input.voltage.fault", "230.0"}, {"output.voltage", "230.0"},
    {"ups.load", "21"},           {"input.frequency", "50.0"},      {"battery.voltage", "2.27"},
    {"ups.temperature", "25.0"},  {"ups.status", "OL"},             {"ups.type", "offline / line interactive"},
    {"ups.beeper.status", "enabled"}};

// Every object of a run: "t" in ISO 8601 UTC with milliseconds, a known
// event, and the result last and only there.
void ExpectWellFormedRun(const std::vector<nlohmann::ordered_json>& lines, int exitCode) {
    // The pattern must match the whole value, so it demands exactly three millisecond digits and
    // the closing Z; a local time or an offset such as +02:00 fails.
    static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    // A failed ASSERT leaves only this helper, not the test that called it; it keeps back() below
    // from running on an empty vector.
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::ordered_json& line = lines[i];
        // A missing "t" reads as an empty string, which fails the match and prints the object
        // instead of throwing.
        EXPECT_TRUE(std::regex_match(line.value("t", ""), time)) << line;
        const std::string event = line.value("event", "");
        // A result passes at the last index alone: with three objects, one at index 1 fails here
        // even if another follows at index 2.
        EXPECT_TRUE(event == "line" || event == "detail" || event == "box" || event == "progress" ||
                    event == "status" || (event == "result" && i + 1 == lines.size()))
            << line;
    }
    EXPECT_EQ(lines.back()["event"], "result");
    EXPECT_EQ(lines.back()["exit"], exitCode);
    EXPECT_EQ(lines.back()["ok"], exitCode == 0);
}

// The expected exit is checked twice: as the process's exit code and as "exit" in the result
// object, where "ok" must be true for 0 and false for anything else.
struct JsonCase {
    const char* name;
    std::vector<std::string> args;
    int exit;
};

class CliJsonTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(CliJsonTest, EveryCommandWritesOnlyJsonLinesEndingWithItsResult) {
    UpssimProcess sim({"hid"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    std::vector<std::string> args = GetParam().args;
    // In front of the command, so it comes before a case's own options too: {"-d", "4", "open"}
    // runs as --json -d 4 open.
    args.insert(args.begin(), "--json");
    const RunResult result = cli.Run(args);
    EXPECT_EQ(result.exitCode, GetParam().exit);
    // Holds for the failing cases as well: with --json the reason for a failure may not reach
    // standard error.
    EXPECT_EQ(result.err, "");
    ExpectWellFormedRun(JsonLines(result.out), GetParam().exit);
}

// Update and Refused differ only in --protect-section: over HID the same file is expected to exit
// with 1 without it.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliJsonTest,
    ::testing::Values(JsonCase{"List", {"list"}, 0}, JsonCase{"Scan", {"scan"}, 0}, JsonCase{"Open", {"open"}, 0},
                      JsonCase{"Send", {"send", "FWV"}, 0}, JsonCase{"Nak", {"send", "XYZ"}, 5},
                      JsonCase{"NoSuchEntry", {"-d", "4", "open"}, 2}, JsonCase{"Usage", {"cycle", "--seconds", "nan"}, 2},
                      JsonCase{"NotFound", {"--path", "/nowhere/hidraw7", "open"}, 3},
                      JsonCase{"Cycle", {"cycle", "--seconds", "1"}, 0},
                      JsonCase{"Prepare", {"prepare", "ups", FIXTURE, "--for", "serial", "--model", "TR3000"}, 0},
                      JsonCase{"Update", {"update", "ups", FIXTURE, "--protect-section"}, 0},
                      JsonCase{"Refused", {"update", "ups", FIXTURE}, 1},
                      JsonCase{"Inspect", {"inspect", FIXTURE}, 0},
                      JsonCase{"InspectRefused", {"inspect", "/nowhere/fw.s19"}, 1}),
    named_cases::ByName());

TEST(CliJsonStatusTest, StatusCarriesTheValuesOfTheQ1Answer) {
    UpssimProcess sim({"hid"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    const RunResult result = cli.Run({"status", "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    const std::vector<nlohmann::ordered_json> lines = JsonLines(result.out);
    const std::vector<nlohmann::ordered_json> statuses = Events(lines, "status");
    ASSERT_EQ(statuses.size(), 1U);
    EXPECT_EQ(statuses[0]["command"], "Q1");
    EXPECT_EQ(statuses[0]["reply"], Q1_REPLY);
    std::vector<std::pair<std::string, std::string>> variables;
    for (const auto& [name, value] : statuses[0]["variables"].items()) {
        variables.emplace_back(name, value.get<std::string>());
    }
    // Compared as ordered pairs, so the order of the variables counts as well as their text. The
    // absence of ups.alarm is checked too: an extra variable makes the lists differ.
    EXPECT_EQ(variables, Q1_VARIABLES);

    const RunResult text = cli.Run({"status"});
    EXPECT_EQ(text.exitCode, 0);
    for (const auto& [name, value] : Q1_VARIABLES) {
        // The newlines on both sides pin a whole line, so a longer name or value cannot match by
        // accident; it also means some line must precede the first variable.
        EXPECT_TRUE(Contains(text.out, "\n" + name + ": " + value + "\n")) << name;
    }
}

// Keeps empty parts, the last included: "a\r\nb\r\n" gives "a", "b" and "". The separator must not
// be empty, or start would never advance. Quotes get no special treatment.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end = text.find(separator); end != std::string::npos; end = text.find(separator, start)) {
        parts.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

TEST(CliCsvTest, CycleWritesARowPerExchangeAndLeavesTheTestLogAsItIs) {
    UpssimProcess sim({"serial"});
    CliWorkshop cli;
    cli.Serial(sim.FirstLine());
    const RunResult result = cli.Run({"cycle", "--select", "Q1,FWV", "--seconds", "2", "--csv", "rows.csv"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> rows = Split(cli.File("rows.csv"), "\r\n");
    ASSERT_GE(rows.size(), 4U);  // the header, two exchanges at least, the empty rest after the last CRLF
    EXPECT_EQ(rows[0],
              "time,command,reply,input.voltage,input.voltage.fault,output.voltage,ups.load,input.frequency,"
              "battery.voltage,ups.temperature,ups.status,ups.alarm,ups.type,ups.beeper.status");
    EXPECT_EQ(rows.back(), "");
    // The reply column keeps the unit's own 021 while ups.load holds 21; ups.alarm is the empty
    // field after OL.
    static const std::regex q1(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,Q1,\(230\.0 230\.0 230\.0 021 50\.0 2\.27 25\.0 00001001,)"
        R"(230\.0,230\.0,230\.0,21,50\.0,2\.27,25\.0,OL,,offline / line interactive,enabled)");
    static const std::regex fwv(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,FWV,\(FWV 04\.00\.07,,,,,,,,,,,)");
    std::string exchanges;
    // Skips the header and the empty last part. Rows alternate in the order of --select: odd ones
    // are Q1, even ones FWV.
    for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
        EXPECT_TRUE(std::regex_match(rows[i], i % 2 == 1 ? q1 : fwv)) << rows[i];
        const std::vector<std::string> fields = Split(rows[i], ",");
        exchanges += fields[1] + "\r" + fields[2] + "\r";
    }
    // The test log holds the same exchanges, in its own form, untouched.
    const std::string log = cli.File("UPSlog.txt");
    EXPECT_EQ(log.rfind("\rTest Begin Time: ", 0), 0U);
    // The exchanges must stand in the log as one unbroken run, each command and reply ended by a
    // carriage return, with nothing in between.
    EXPECT_TRUE(Contains(log, exchanges)) << log;
    EXPECT_FALSE(Contains(log, ",")) << log;
}

}  // namespace
