// Programs started with standard input, output or error closed (`prog >&-`):
// nothing the program opens takes the place of the closed one, output meant
// for it fails the run (exit 1, the reason where it can still go) instead of
// landing in a file or waiting for ever, and what is not written there does
// not fail.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "NamedCases.h"

namespace {

using namespace cli_test;
using named_cases::PrintTo;

// Longer than any of these runs takes; a run that waits on a descriptor for
// ever is killed here.
constexpr std::chrono::seconds HANG_DEADLINE{20};
const std::string CLOSED_STDOUT = "standard output could not be written: Bad file descriptor";

enum class Program { Cli, Upssim, Window };

struct ClosedCase {
    const char* name;
    Program program;
    const char* redirections;  // as a shell writes them
    std::vector<std::string> args;
    int exit;
    std::string says;     // on standard error, when it is open
    std::string shows{};  // on standard output, when it is open
};

std::string PathOf(Program program) {
    switch (program) {
        case Program::Cli:
            return CLI_PATH;
        case Program::Upssim:
            return UPSSIM_PATH;
        case Program::Window:
            break;
    }
#ifdef WINDOW_PATH
    return WINDOW_PATH;
#else
    return {};
#endif
}

// The program started by a shell that closes the descriptors first.
RunResult RunClosed(const ClosedCase& c, const ChildProcess::Options& options) {
    std::vector<std::string> args{"-c", std::string("exec \"$0\" \"$@\" ") + c.redirections, PathOf(c.program)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    return RunProgram("/bin/sh", args, options, HANG_DEADLINE);
}

class ClosedDescriptorsTest : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedDescriptorsTest, NothingTakesTheirPlaceAndOutputToThemFailsTheRun) {
    const ClosedCase& c = GetParam();
    if (PathOf(c.program).empty()) {
        GTEST_SKIP() << "built without the window";
    }
    UpssimProcess sim({"hid"});
    CliWorkshop shop;
    shop.Hid(sim.FirstLine());
    shop.options.environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
    const RunResult run = RunClosed(c, shop.options);

    EXPECT_EQ(run.exitCode, c.exit) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    EXPECT_TRUE(Contains(run.out, c.shows)) << run.out;
    EXPECT_FALSE(Contains(run.out + run.err, "successful"));
    // The recording holds its records and nothing that was meant for a
    // standard stream.
    if (std::filesystem::exists(shop.dir.Path() / "session.jsonl")) {
        std::istringstream records(shop.File("session.jsonl"));
        for (std::string line; std::getline(records, line);) {
            EXPECT_TRUE(Contains(line, "\"dir\"")) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedDescriptorsTest,
    testing::Values(
        ClosedCase{"CliListWithoutStdout", Program::Cli, ">&-", {"list"}, 1, "brevantolemory-cli: " + CLOSED_STDOUT},
        ClosedCase{"CliJsonWithoutStdout", Program::Cli, ">&-", {"--json", "list"}, 1, "brevantolemory-cli: " + CLOSED_STDOUT},
        // The recording is made before anything is written: it must not become standard output.
        ClosedCase{"CliSendAndRecordWithoutStdout", Program::Cli, ">&-", {"--record", "session.jsonl", "send", "Q1"}, 1,
                   "brevantolemory-cli: " + CLOSED_STDOUT},
        // A send says nothing on standard error: missing, it is not missed.
        ClosedCase{"CliSendWithoutStderr", Program::Cli, "2>&-", {"send", "Q1"}, 0, "", Q1_REPLY},
        ClosedCase{"CliJsonWithoutStderr", Program::Cli, "2>&-", {"--json", "send", "Q1"}, 0, "", "\"ok\":true"},
        ClosedCase{"CliWithoutStdin", Program::Cli, "<&-", {"send", "Q1"}, 0, "", Q1_REPLY},
        // A device that is not there is said on standard error, which is closed.
        ClosedCase{"CliDetailsWithoutStderr", Program::Cli, "2>&-", {"--path", "/nonexistent", "open"}, 3, ""},
        ClosedCase{"CliWithoutAnyStream", Program::Cli, "<&- >&- 2>&-", {"--record", "session.jsonl", "send", "Q1"}, 1,
                   ""},
        ClosedCase{"CliVersionWithoutStdout", Program::Cli, ">&-", {"--version"}, 1, "brevantolemory-cli: " + CLOSED_STDOUT},
        // The simulator's one line is how a starter finds the device: a device nobody can find is not served.
        ClosedCase{"UpssimWithoutStdout", Program::Upssim, ">&-", {"serial"}, 1, "upssim: " + CLOSED_STDOUT},
        ClosedCase{"UpssimVersionWithoutStdout", Program::Upssim, ">&-", {"--version"}, 1, "upssim: " + CLOSED_STDOUT},
        ClosedCase{"UpssimWithoutStdin", Program::Upssim, "<&- 2>&-", {"--version"}, 0, "", "upssim "},
        ClosedCase{"WindowVersionWithoutStdout", Program::Window, ">&-", {"--version"}, 1,
                   "brevantolemory: " + CLOSED_STDOUT},
        ClosedCase{"WindowHelpWithoutStdin", Program::Window, "<&-", {"--help"}, 0, "", "Usage:"}),
    named_cases::ByName());

}  // namespace
