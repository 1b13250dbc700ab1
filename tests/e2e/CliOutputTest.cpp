// The command line's output never holds a device, and is never lost
// without a word: a reader that takes nothing, a full or closed standard
// output, a reader that goes away, and the signals that end a terminal
// session or a service. Each run ends with its exit code, no success that
// did not happen, its reason on standard error, and whole files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "NamedCases.h"
#include "TestPipe.h"

namespace {

using named_cases::PrintTo;

using namespace cli_test;
using namespace std::chrono_literals;

// Ctrl-C is answered within 200 ms; this is that with the slack of a loaded machine.
constexpr std::chrono::milliseconds STOP_BOUND{1000};
constexpr std::chrono::seconds MOMENT_DEADLINE{10};
const std::regex FINISH_LINE("\r\rTest Finish Time: \\d+/\\d+/\\d+ \\d+:\\d+:\\d+-{22}\r$");
const std::vector<std::string> UPDATE{"update", "ups", FIXTURE, "--protect-section"};

// A stalled reader: the run goes on as if it read everything, and a stop is
// obeyed at once. An update runs to its end; a cycle is stopped mid-way.
TEST(CliOutputTest, AReaderThatTakesNothingHoldsNoDevice) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool toTheEnd;
    };
    for (const Case& c : {Case{"update", UPDATE, true},
                          Case{"cycle", {"cycle", "--select", "Q1,FWV", "--seconds", "60"}, false}}) {
        SCOPED_TRACE(c.name);
        TempDir logs;
        UpssimProcess sim({"hid", "--record", (logs.Path() / "received").string(), "--frame-log",
                           (logs.Path() / "frames").string()});
        CliWorkshop cli;
        cli.Hid(sim.FirstLine());
        const TestPipe stalled;
        stalled.Fill();
        ChildProcess::Options options = cli.options;
        options.standardOutput = stalled.write.Get();
        ChildProcess run(CLI_PATH, c.args, options);
        if (c.toTheEnd) {
            ASSERT_TRUE(WaitForFile(
                logs.Path() / "frames", [](const std::string& frames) { return Contains(frames, UPS_END_FRAME); },
                MOMENT_DEADLINE))
                << run.Stderr();
        } else {
            ASSERT_TRUE(WaitForFile(
                logs.Path() / "received", [](const std::string& bytes) { return Contains(bytes, "FWV\r"); },
                MOMENT_DEADLINE))
                << run.Stderr();
        }
        const auto stopped = std::chrono::steady_clock::now();
        run.Signal(SIGINT);
        const int exit = run.Wait(STOP_BOUND + 10s);
        EXPECT_LE(std::chrono::steady_clock::now() - stopped, STOP_BOUND) << run.Stderr();
        EXPECT_EQ(exit, 1) << run.Stderr();
        EXPECT_TRUE(Contains(run.Stderr(), "brevantolemory-cli: the output fell behind and ")) << run.Stderr();
        EXPECT_FALSE(Contains(run.Stderr(), "successful")) << run.Stderr();
        if (!c.toTheEnd) {
            EXPECT_TRUE(std::regex_search(cli.File("UPSlog.txt"), FINISH_LINE)) << cli.File("UPSlog.txt");
        }
    }
}

enum class Output { Full, Closed };

struct FullCase {
    const char* name;
    Output output;
    std::vector<std::string> args;
};


class CliStandardOutputTest : public ::testing::TestWithParam<FullCase> {};

// Nothing a run writes is thrown away unseen: the run fails and says why on
// standard error, the one place left (with --json too).
TEST_P(CliStandardOutputTest, AFullOrClosedStandardOutputFailsTheRun) {
    const FullCase& c = GetParam();
    UpssimProcess sim({"hid"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    TestPipe closed;
    closed.read.Reset();
    const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ChildProcess::Options options = cli.options;
    options.standardOutput = c.output == Output::Full ? full.Get() : closed.write.Get();
    const RunResult result = RunProgram(CLI_PATH, c.args, options);
    const std::string reason = std::string("brevantolemory-cli: standard output could not be written: ") +
                               (c.output == Output::Full ? "No space left on device" : "Broken pipe") + "\n";
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_TRUE(result.err.ends_with(reason)) << result.err;
    if (c.args.front() == "--json") {
        EXPECT_EQ(result.err, reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliStandardOutputTest,
    ::testing::Values(FullCase{"StatusOnAFullDisk", Output::Full, {"status"}},
                      FullCase{"JsonSendOnAFullDisk", Output::Full, {"--json", "send", "Q1"}},
                      FullCase{"VersionOnAFullDisk", Output::Full, {"--version"}},
                      FullCase{"JsonHelpIntoAClosedPipe", Output::Closed, {"--json", "--help"}},
                      FullCase{"SendIntoAClosedPipe", Output::Closed, {"send", "Q1"}}),
    named_cases::ByName());

// --help and --version answer in JSON Lines with --json, the result last.
TEST(CliOutputTest, JsonAppliesToHelpAndVersion) {
    for (const char* asked : {"--help", "--version"}) {
        SCOPED_TRACE(asked);
        CliWorkshop cli;
        const RunResult result = cli.Run({"--json", asked});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        const std::vector<nlohmann::ordered_json> objects = JsonLines(result.out);
        ASSERT_GE(objects.size(), 2U);
        EXPECT_EQ(objects.front().value("event", ""), "line");
        EXPECT_EQ(objects.back().value("event", ""), "result");
        EXPECT_EQ(objects.back().value("operation", ""), std::string(asked).substr(2));
        EXPECT_EQ(objects.back().value("ok", false), true);
    }
}

// The reader of the output goes away mid-cycle (as `| head` does): the run
// stops as it does at a signal, its test log ended, and fails.
TEST(CliOutputTest, AReaderThatGoesAwayStopsTheRun) {
    UpssimProcess sim({"hid"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    TestPipe output;
    ChildProcess::Options options = cli.options;
    options.standardOutput = output.write.Get();
    const auto started = std::chrono::steady_clock::now();
    ChildProcess run(CLI_PATH, {"cycle", "--seconds", "60"}, options);
    output.write.Reset();
    std::string seen;
    while (!Contains(seen, Q1_REPLY)) {
        pollfd readable{output.read.Get(), POLLIN, 0};
        ASSERT_EQ(poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(MOMENT_DEADLINE).count())), 1);
        char chunk[4096];
        const ssize_t n = ::read(output.read.Get(), chunk, sizeof chunk);
        ASSERT_GT(n, 0);
        seen.append(chunk, static_cast<std::size_t>(n));
    }
    output.read.Reset();
    EXPECT_EQ(run.Wait(30s), 1) << run.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "the cycle went on for its 60 s";
    EXPECT_TRUE(run.Stderr().ends_with("brevantolemory-cli: standard output could not be written: Broken pipe\n"))
        << run.Stderr();
    EXPECT_TRUE(std::regex_search(cli.File("UPSlog.txt"), FINISH_LINE)) << cli.File("UPSlog.txt");
}

struct SignalCase {
    const char* name;
    int signal;
    bool serialUpdate;  // else a cycle over HID
};


class CliSignalTest : public ::testing::TestWithParam<SignalCase> {};

// A closed terminal (SIGHUP), a dropped session (SIGQUIT) or a service
// stopped (SIGTERM) end a run as Ctrl-C does: the port's own speed back, the
// test log's finish line, the JSON result last.
TEST_P(CliSignalTest, EndsTheRunAsCtrlCDoes) {
    const SignalCase& c = GetParam();
    TempDir logs;
    std::vector<std::string> simArgs{c.serialUpdate ? "serial" : "hid", "--record",
                                     (logs.Path() / "received").string()};
    if (c.serialUpdate) {
        simArgs.insert(simArgs.end(), {"--speed-log", (logs.Path() / "speeds").string(), "--delay", "100"});
    }
    UpssimProcess sim(simArgs);
    CliWorkshop cli;
    if (c.serialUpdate) {
        cli.Serial(sim.FirstLine());
    } else {
        cli.Hid(sim.FirstLine());
    }
    std::vector<std::string> args{"--json"};
    const std::vector<std::string> command =
        c.serialUpdate ? std::vector<std::string>{"update", "ups", FIXTURE}
                       : std::vector<std::string>{"cycle", "--select", "Q1", "--seconds", "60"};
    args.insert(args.end(), command.begin(), command.end());
    ChildProcess run(CLI_PATH, args, cli.options);
    const std::string moment = c.serialUpdate ? "Send the UPS firmware data OK" : "(230.0";
    ASSERT_TRUE(run.WaitForOutput([&](const std::string& out) { return Contains(out, moment); }, MOMENT_DEADLINE))
        << run.Stdout() << run.Stderr();
    const auto stopped = std::chrono::steady_clock::now();
    run.Signal(c.signal);
    const int exit = run.Wait(STOP_BOUND + 10s);
    EXPECT_LE(std::chrono::steady_clock::now() - stopped, STOP_BOUND);
    EXPECT_EQ(exit, c.serialUpdate ? 1 : 0) << run.Stdout() << run.Stderr();
    const std::vector<nlohmann::ordered_json> objects = JsonLines(run.Stdout());
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.back().value("event", ""), "result");
    EXPECT_EQ(objects.back().value("exit", -1), exit);
    EXPECT_FALSE(Contains(run.Stdout(), "successful"));
    if (c.serialUpdate) {
        sim.Stop();
        EXPECT_TRUE(ReadFileBytes(logs.Path() / "speeds").ends_with("2400 line\n"))
            << ReadFileBytes(logs.Path() / "speeds");
        EXPECT_TRUE(Contains(objects.back().value("reason", ""), "stopped by a signal")) << objects.back().dump();
    } else {
        EXPECT_TRUE(std::regex_search(cli.File("UPSlog.txt"), FINISH_LINE)) << cli.File("UPSlog.txt");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignalTest,
                         ::testing::Values(SignalCase{"UpdateSighup", SIGHUP, true},
                                           SignalCase{"UpdateSigquit", SIGQUIT, true},
                                           SignalCase{"UpdateSigterm", SIGTERM, true},
                                           SignalCase{"CycleSighup", SIGHUP, false},
                                           SignalCase{"CycleSigquit", SIGQUIT, false}),
                         named_cases::ByName());

// Every process whose working folder lies in `dir` (a unit of a run there).
std::vector<pid_t> ProcessesWorkingIn(const std::filesystem::path& dir) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code error;
        const std::filesystem::path cwd = std::filesystem::read_symlink(entry.path() / "cwd", error);
        if (!error && cwd.string().rfind(dir.string(), 0) == 0) {
            found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

// Waits until each process has ended; false when one outlived the deadline.
bool AllEnd(const std::vector<pid_t>& processes, std::chrono::milliseconds deadline) {
    const auto giveUp = std::chrono::steady_clock::now() + deadline;
    for (const pid_t pid : processes) {
        const UniqueFd exited(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
        if (!exited.IsValid()) {
            continue;  // gone already
        }
        pollfd entry{exited.Get(), POLLIN, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0))) != 1) {
            return false;
        }
    }
    return true;
}

// A unit that finds its parent gone (it died while the unit started) ends
// at once, before it touches a device.
TEST(CliUnitParentTest, AUnitWhoseParentIsGoneEndsAtOnce) {
    TempDir logs;
    UpssimProcess sim({"hid", "--record", (logs.Path() / "received").string()});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    const RunResult result =
        RunProgram(CLI_PATH, {"--json", "--unit", "0", "--unit-parent", "1", "cycle", "--seconds", "30"}, cli.options,
                   10s);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(cli.dir.Path() / "unit-0"));
    sim.Stop();
    EXPECT_EQ(ReadFileBytes(logs.Path() / "received"), "");
}

// The parent of a run on several devices killed at any moment: none of its
// units goes on without it.
TEST(CliUnitParentTest, UnitsEndWithTheirParentHoweverEarlyItDies) {
    Rack rack;
    rack.Add();
    rack.Add();
    for (int trial = 0; trial < 6; ++trial) {
        const bool atOnce = trial % 2 == 0;
        SCOPED_TRACE(atOnce ? "killed at once" : "killed as its first unit starts work");
        CliWorkshop cli;
        cli.Hid(rack.root.string());
        const UniqueFd watch(inotify_init1(IN_CLOEXEC));
        ASSERT_GE(inotify_add_watch(watch.Get(), cli.dir.Path().c_str(), IN_CREATE), 0);
        ChildProcess parent(CLI_PATH, {"--path", rack.Nodes(), "cycle", "--seconds", "30"}, cli.options);
        if (!atOnce) {
            pollfd created{watch.Get(), POLLIN, 0};
            ASSERT_EQ(poll(&created, 1, 10000), 1) << "no unit folder appeared";
        }
        parent.Signal(SIGKILL);
        parent.Wait(10s);
        const std::vector<pid_t> units = ProcessesWorkingIn(cli.dir.Path());
        EXPECT_TRUE(AllEnd(units, 5s)) << units.size() << " units outlived their parent";
    }
}

}  // namespace
