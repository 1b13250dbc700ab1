// The command line as a technician reads it: actions that get no answer,
// an update told in a summary, its progress and its result (every log line
// with -v, the result alone with -q), the version check's verdict last, a
// cycle that runs until it is stopped, a reader that goes away, and help
// without the parser's own marks.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "NamedCases.h"
#include "TestPipe.h"

namespace {

using named_cases::PrintTo;
using namespace cli_test;

const std::regex FINISH_LINE("\r\rTest Finish Time: \\d+/\\d+/\\d+ \\d+:\\d+:\\d+-{22}\r$");

std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// The run with standard error into standard output, in the order written.
RunResult RunMerged(const CliWorkshop& cli, const std::vector<std::string>& args) {
    std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" 2>&1", CLI_PATH};
    shell.insert(shell.end(), args.begin(), args.end());
    return RunProgram("/bin/sh", shell, cli.options);
}

// An S19 file of `records` data records of 16 bytes from 0x8000 on.
std::string S19Of(int records) {
    std::string file = "S00600004844521B\n";
    for (int record = 0; record < records; ++record) {
        const unsigned address = 0x8000U + 16U * static_cast<unsigned>(record);
        unsigned sum = 0x13 + (address >> 8) + (address & 0xFF);
        char line[64];
        int at = std::snprintf(line, sizeof line, "S113%04X", address);
        for (int i = 0; i < 16; ++i) {
            const unsigned byte = static_cast<unsigned>(record * 16 + i) & 0xFF;
            sum += byte;
            at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X", byte);
        }
        std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X\n", ~sum & 0xFF);
        file += line;
    }
    return file + "S9030000FC\n";
}

class CliActionTest : public SimulatorLinkTest {};

// A battery test, a shutdown: sent, the unit acts, no answer comes, and a
// script can tell that from a dead line.
TEST_P(CliActionTest, AnActionSucceedsOnceSentAndSaysNoAnswerIsExpected) {
    const RunResult text = cli.Run({"send", "T"});
    EXPECT_EQ(text.exitCode, 0) << text.out << text.err;
    EXPECT_TRUE(Contains(text.err, "brevantolemory-cli: no answer is expected to T: the UPS starts a battery test of 10 s\n"))
        << text.err;

    const RunResult json = cli.Run({"--json", "send", "S.1"});
    EXPECT_EQ(json.exitCode, 0) << json.out;
    const std::vector<nlohmann::ordered_json> objects = JsonLines(json.out);
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.back()["ok"], true);
    EXPECT_EQ(objects.back()["exit"], 0);
    const std::vector<nlohmann::ordered_json> details = Events(objects, "detail");
    ASSERT_FALSE(details.empty()) << json.out;
    EXPECT_EQ(details.back()["text"], "no answer is expected to S.1: the UPS turns its output off in 0.1 minutes, until C");
    // The unit acted on it: Q1 tells the shutdown (b1 of b7...b0).
    const RunResult status = cli.Run({"send", "Q1"});
    std::smatch bits;
    ASSERT_TRUE(std::regex_search(status.out, bits, std::regex(R"( ([01]{8})\n)"))) << status.out;
    EXPECT_EQ(bits[1].str()[6], '1') << status.out;
    EXPECT_EQ(cli.Run({"send", "C"}).exitCode, 0);

    // Asked to wait for one, a missing answer is what it was: no answer.
    EXPECT_EQ(cli.Run({"send", "--reply", "CT"}).exitCode, 4);
    // A query sent as an action succeeds with its answer shown.
    const RunResult query = cli.Run({"send", "--no-reply", "FWV"});
    EXPECT_EQ(query.exitCode, 0);
    EXPECT_TRUE(Contains(query.out, "(FWV 04.00.07\n")) << query.out;
}

INSTANTIATE_TEST_SUITE_P(Links, CliActionTest, ::testing::Values(LinkCase{"Hid", "hid"}, LinkCase{"Serial", "serial"}),
                         named_cases::ByName());

// The default text of an update is the same few lines for ten records as for
// three hundred: a summary, the progress, the result; -v gives every log
// line, as ever, and -q the result alone.
TEST(CliForPeopleTest, AnUpdateIsASummaryItsProgressAndItsResult) {
    UpssimProcess sim({"hid"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    cli.dir.Write("big.s19", S19Of(300));
    std::vector<std::size_t> counts;
    for (const auto& [file, frames] : std::vector<std::pair<std::string, int>>{{FIXTURE, 20}, {"big.s19", 600}}) {
        SCOPED_TRACE(file);
        const RunResult run = RunMerged(cli, {"update", "ups", file, "--protect-section"});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        const std::vector<std::string> lines = Lines(run.out);
        counts.push_back(lines.size());
        EXPECT_EQ(Count(lines, "Updating the UPS firmware from " + file + ": " + std::to_string(frames) + " data frames"),
                  1U)
            << run.out;
        EXPECT_EQ(Count(lines, "UPS firmware update successful!"), 1U) << run.out;
        EXPECT_EQ(Count(lines, "Brevantolemory: Firmware Update Successful"), 1U) << run.out;
        EXPECT_FALSE(Contains(run.out, "Send the UPS firmware data OK")) << run.out;
        EXPECT_FALSE(Contains(run.out, "Open The HID Interface!")) << run.out;
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(std::regex_match(lines.back(), std::regex("sent " + std::to_string(frames) +
                                                              " data frames, CRC-32 0x[0-9A-F]{8}")))
            << run.out;
    }
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_LE(counts[1], 10U);

    const RunResult verbose = cli.Run({"-v", "update", "ups", "big.s19", "--protect-section"});
    EXPECT_EQ(verbose.exitCode, 0);
    const std::vector<std::string> lines = Lines(verbose.out);
    EXPECT_EQ(Count(lines, "Send the UPS firmware data OK"), 600U);  // one for each frame
    for (const char* line : {"Open The HID Interface!", "Build S19 block list OK", "Map bin file OK",
                             "Send EOF Command OK", "Update finished 100 %!", "Close HID UPS OK!"}) {
        EXPECT_EQ(Count(lines, line), 1U) << line;
    }
    EXPECT_TRUE(Contains(verbose.err, "brevantolemory-cli: sent 600 data frames, CRC-32 0x")) << verbose.err;

    const RunResult quiet = RunMerged(cli, {"-q", "update", "ups", FIXTURE, "--protect-section"});
    EXPECT_EQ(quiet.exitCode, 0);
    const std::vector<std::string> result = Lines(quiet.out);
    ASSERT_EQ(result.size(), 5U) << quiet.out;
    EXPECT_EQ(std::vector<std::string>(result.begin(), result.begin() + 2),
              (std::vector<std::string>{"Brevantolemory: BE CAREFUL! This function will damage the unit if your update "
                                        "process has terminated",
                                        "Update finished 100 %!"}));
    EXPECT_EQ(result[2], "UPS firmware update successful!");
    EXPECT_EQ(result[3], "Brevantolemory: Firmware Update Successful");
    EXPECT_EQ(result[4].rfind("sent 20 data frames, CRC-32 0x", 0), 0U) << result[4];
}

// What went wrong shows without -v: the lines of a frame the unit refused.
TEST(CliForPeopleTest, AFailedUpdateShowsItsFailureLines) {
    UpssimProcess sim({"hid", "--nak-frame", "2"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    const RunResult run = RunMerged(cli, {"update", "ups", FIXTURE, "--protect-section"});
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(Count(lines, "Send the UPS firmware data error"), 1U) << run.out;
    EXPECT_EQ(Count(lines, "UPS firmware update failure!"), 1U) << run.out;
    EXPECT_EQ(Count(lines, "Brevantolemory: Firmware Update Failure"), 1U) << run.out;
}

// A unit that reports another version: the update's own success line and
// box come first, the check's verdict last, once; the JSON reason is it.
TEST(CliForPeopleTest, TheVersionChecksVerdictIsTheLastLine) {
    UpssimProcess sim({"hid", "--version-after", "04.01.00"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    const std::string verdict = "the unit reports firmware version 04.01.00 after the update, not 04.02.00";
    const std::vector<std::string> update{"update", "ups", FIXTURE, "--protect-section", "--expect-version", "04.02.00",
                                          "--restart-wait", "2"};
    for (const char* verbosity : {"", "-v", "-q"}) {
        SCOPED_TRACE(verbosity);
        std::vector<std::string> args = update;
        if (*verbosity != '\0') {
            args.insert(args.begin(), verbosity);
        }
        const RunResult run = RunMerged(cli, args);
        EXPECT_EQ(run.exitCode, 5) << run.out;
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), verdict) << run.out;
        const auto success = std::find(lines.begin(), lines.end(), "UPS firmware update successful!");
        const auto box = std::find(lines.begin(), lines.end(), "Brevantolemory: Firmware Update Successful");
        EXPECT_LT(success, box) << run.out;
        EXPECT_LT(box, lines.end() - 1) << run.out;
        if (std::string(verbosity) != "-v") {
            EXPECT_EQ(Count(lines, "brevantolemory-cli: " + verdict), 0U) << "said twice: " << run.out;
        }
    }
    const RunResult json = cli.Run([&] {
        std::vector<std::string> args = update;
        args.insert(args.begin(), "--json");
        return args;
    }());
    EXPECT_EQ(JsonLines(json.out).back()["reason"], verdict);
}

// Without --seconds a cycle runs until it is stopped, as a station monitor's
// does: SIGTERM ends it cleanly, the test log with its finish line.
TEST(CliForPeopleTest, ACycleWithoutSecondsRunsUntilSigterm) {
    TempDir logs;
    const std::filesystem::path received = logs.Path() / "received";
    UpssimProcess sim({"hid", "--record", received.string()});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    ChildProcess cycle(CLI_PATH, {"cycle", "--select", "Q1"}, cli.options);
    ASSERT_TRUE(cycle.WaitForOutput([](const std::string& out) { return Contains(out, "Cycle of Q1, until stopped\n"); },
                                    std::chrono::seconds(10)))
        << cycle.Stderr();
    // Three exchanges: it went on by itself, with no end of its own in sight.
    ASSERT_TRUE(WaitForFile(
        received, [](const std::string& bytes) {
            std::size_t count = 0;
            for (std::size_t at = bytes.find("Q1\r"); at != std::string::npos; at = bytes.find("Q1\r", at + 1)) {
                ++count;
            }
            return count >= 3;
        },
        std::chrono::seconds(10)));
    cycle.Signal(SIGTERM);
    EXPECT_EQ(cycle.Wait(std::chrono::seconds(10)), 0) << cycle.Stderr();
    EXPECT_TRUE(std::regex_search(cycle.Stdout(), std::regex(R"(\nCycle ended after \d+:\d\d: \d+ exchanges, \d+ answered\n$)")))
        << cycle.Stdout();
    EXPECT_TRUE(std::regex_search(cli.File("UPSlog.txt"), FINISH_LINE)) << cli.File("UPSlog.txt");
}

// A reader that goes away (`| head`): where the output is all the work, the
// run still succeeds, and nothing of the pipe is said.
TEST(CliForPeopleTest, AnswersEndQuietlyWhenTheirReaderGoesAway) {
    CliWorkshop cli;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"cycle", "--help"}, {"--version"}, {"-V"}, {"list"}, {"scan"}, {"inspect", FIXTURE}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        TestPipe gone;
        gone.read.Reset();
        ChildProcess::Options options = cli.options;
        options.standardOutput = gone.write.Get();
        const RunResult run = RunProgram(CLI_PATH, args, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_FALSE(Contains(run.err, "could not be written")) << run.err;
    }
    const RunResult head = RunProgram(
        "/bin/bash", {"-c", "set -o pipefail; \"$0\" --help | head -1", CLI_PATH}, cli.options);
    EXPECT_EQ(head.exitCode, 0) << head.err;
    EXPECT_EQ(head.err, "");
    EXPECT_EQ(Lines(head.out).size(), 1U);
}

// Help for people: each option with the name of its value, no mark of the
// parser's own checks; the simulator's too.
TEST(CliForPeopleTest, HelpNamesValuesWithoutTheParsersMarks) {
    std::vector<std::pair<std::string, std::vector<std::string>>> helps{{CLI_PATH, {"--help"}},
                                                                         {UPSSIM_PATH, {"hid", "--help"}},
                                                                         {UPSSIM_PATH, {"serial", "--help"}}};
    for (const char* command : {"send", "cycle", "prepare", "update", "inspect", "battery-test"}) {
        helps.push_back({CLI_PATH, {command, "--help"}});
    }
    const std::regex leftover(R"(^  \S.*?(:\S|REQUIRED|Excludes|Needs|TEXT TEXT|\bINT\b))");
    for (const auto& [program, args] : helps) {
        const RunResult help = RunProgram(program, args, {});
        EXPECT_EQ(help.exitCode, 0) << program << " " << args.front();
        for (const std::string& line : Lines(help.out)) {
            // The option and its value, up to the gap before its help.
            const std::string option = line.substr(0, line.find("  ", 2));
            EXPECT_FALSE(std::regex_search(option, leftover)) << args.front() << ": " << line;
        }
    }
}

}  // namespace
