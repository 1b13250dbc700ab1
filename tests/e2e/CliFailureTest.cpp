// Failures on the command line: each ends with the exit code of its kind,
// says why on standard error, and never claims a success that did not happen.
// Silent and other faulty devices are in CliFaultMatrixTest.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "NamedCases.h"
#include "Pty.h"

namespace {

using named_cases::PrintTo;

using namespace cli_test;
using namespace std::chrono_literals;

struct FailureCase {
    const char* name;
    std::vector<std::string> sim;
    std::vector<std::string> args;
    int exit;
};

class CliFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CliFailureTest, EndsWithItsExitCodeAndSaysWhy) {
    const FailureCase& c = GetParam();
    UpssimProcess sim(c.sim);
    CliWorkshop cli;
    if (c.sim.front() == "serial") {
        cli.Serial(sim.FirstLine());
    } else {
        cli.Hid(sim.FirstLine());
    }
    const RunResult result = cli.Run(c.args);
    EXPECT_EQ(result.exitCode, c.exit) << result.out << result.err;
    EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: ")) << result.err;
    EXPECT_FALSE(Contains(result.out, "successful")) << result.out;
}

const std::vector<std::string> UPDATE{"update", "ups", FIXTURE, "--protect-section"};

INSTANTIATE_TEST_SUITE_P(
    Kinds, CliFailureTest,
    ::testing::Values(FailureCase{"HidNak", {"hid"}, {"send", "XYZ"}, 5},
                      FailureCase{"SerialNak", {"serial", "--reply", "(NAK"}, {"send", "XYZ"}, 5},
                      FailureCase{"HidNotReady", {"hid", "--not-ready"}, UPDATE, 5},
                      FailureCase{"SerialNotReady", {"serial", "--not-ready"}, UPDATE, 5},
                      FailureCase{"PathToNoDevice", {"hid"}, {"--path", "/nowhere/hidraw9", "status"}, 3}),
    named_cases::ByName());

// A unit that goes away in the middle of a cycle fails the cycle with that
// reason, though the exchanges before it were answered; the test log still
// ends with its finish line.
struct GoneCase {
    const char* name;
    const char* link;
};

class CliCycleUnitGoneTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(CliCycleUnitGoneTest, FailsWithTheReasonThoughEarlierExchangesWereAnswered) {
    UpssimProcess sim({GetParam().link, "--vanish-at-command", "4"});
    CliWorkshop cli;
    if (std::string(GetParam().link) == "serial") {
        cli.Serial(sim.FirstLine());
    } else {
        cli.Hid(sim.FirstLine());
    }
    const RunResult run = cli.Run({"--json", "cycle", "--select", "Q1", "--seconds", "2.5"});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    const std::vector<nlohmann::ordered_json> lines = JsonLines(run.out);
    ASSERT_FALSE(lines.empty());
    const nlohmann::ordered_json& result = lines.back();
    EXPECT_EQ(result["event"], "result");
    EXPECT_FALSE(result["ok"].get<bool>());
    EXPECT_EQ(result["exit"], 1);
    EXPECT_TRUE(Contains(result.value("reason", ""), "the device went away")) << result.dump();
    EXPECT_TRUE(Contains(result.value("reason", ""), "during the cycle")) << result.dump();
    std::size_t answered = 0;
    for (const nlohmann::ordered_json& line : Events(lines, "line")) {
        answered += line["text"].get<std::string>() == Q1_REPLY ? 1 : 0;
    }
    EXPECT_EQ(answered, 3U);
    const std::string log = cli.File("UPSlog.txt");
    EXPECT_TRUE(Contains(log, "\r\rTest Finish Time: ")) << log;
}

INSTANTIATE_TEST_SUITE_P(Links, CliCycleUnitGoneTest,
                         ::testing::Values(GoneCase{"Hid", "hid"}, GoneCase{"Serial", "serial"}),
                         named_cases::ByName());

// Files that are not S19 files at all are refused at once, and no link
// leads a written file out of the working folder.
TEST(CliFailureTest, FilesThatCannotBeS19FilesOrLinkElsewhereAreRefused) {
    CliWorkshop cli;
    const std::filesystem::path fifo = cli.dir.Path() / "fifo.s19";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path outside = cli.dir.Path() / "outside";
    cli.dir.Write("outside", "kept");
    const std::vector<std::string> prepare{"prepare", "ups", "--for", "hid", "--model", "TR3000"};
    struct Case {
        std::string file;
        const char* link;  // made tmp.bin, pointing at `outside`
        const char* reason;
    };
    for (const Case& c : {Case{fifo.string(), nullptr, ": not a regular file"},
                          Case{"/dev/zero", nullptr, "/dev/zero: not a regular file"},
                          Case{FIXTURE, "tmp.bin", "tmp.bin is a symbolic link; it is not followed"}}) {
        SCOPED_TRACE(c.file);
        if (c.link != nullptr) {
            std::filesystem::create_symlink(outside, cli.dir.Path() / c.link);
        }
        std::vector<std::string> args = prepare;
        args.push_back(c.file);
        const RunResult result = cli.Run(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(Contains(result.err, c.reason)) << result.err;
        EXPECT_FALSE(Contains(result.out, "Write to tmp.bin file OK"));
    }
    EXPECT_EQ(ReadFileBytes(outside), "kept");
}

TEST(CliFailureTest, AnUnopenableSerialPortExitsWithThree) {
    CliWorkshop cli;
    cli.Serial((cli.dir.Path() / "ttyMissing").string());
    const RunResult result = cli.Run({"send", "Q1"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: COM1 is ")) << result.err;
}

// A USB serial adapter whose device reads nothing: the command goes to the
// driver, no reply comes, and the driver counts its queue in whole buffers
// (played on the pseudo-terminal by the preloaded shim). The close does not
// wait on that count: the run ends soon after the reply's 2 s, with exit 4,
// and says what became of the command.
TEST(CliFailureTest, ASendToASerialLineThatTakesNothingEndsSoonAfterTheReplyWait) {
    // The reply's 2 s, the drain's half second, start and end, twice over.
    constexpr std::chrono::seconds SEND_BOUND{6};
    Pty line;
    const UniqueFd watcher = line.OpenSlave();
    CliWorkshop cli;
    cli.Serial(line.SlavePath());
    // A sanitizer's runtime would refuse to come after the shim.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    cli.options.environment.push_back({"LD_PRELOAD", USB_SERIAL_QUEUE_SHIM});
    cli.options.environment.push_back(
        {"ASAN_OPTIONS", std::string(asanOptions != nullptr ? asanOptions : "") + ":verify_asan_link_order=0"});
    const auto started = std::chrono::steady_clock::now();
    ChildProcess run(CLI_PATH, {"send", "Q1"}, cli.options);
    ASSERT_EQ(line.Receive(3), "Q1\r");
    ASSERT_EQ(0, tcflow(watcher.Get(), TCOOFF));
    const int exit = run.Wait(SEND_BOUND + 10s);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(exit, 4) << run.Stdout() << run.Stderr();
    EXPECT_LT(took, SEND_BOUND) << run.Stderr();
    EXPECT_TRUE(Contains(run.Stderr(), "brevantolemory-cli: no CR within 2 s; nothing came\n")) << run.Stderr();
    EXPECT_TRUE(Contains(run.Stderr(), "brevantolemory-cli: what was written to the port did not drain before it "
                                       "closed (the line stopped taking bytes); the rest was thrown away\n"))
        << run.Stderr();
}

// The UPS answers Q1 after 3 s, when the first run has given up; its reply
// waits on the line when the next run sends FWV, and must not pass for FWV's.
TEST(CliFailureTest, ALateReplyNeverPassesForTheNextSendsReply) {
    TempDir logs;
    const std::string sent = (logs.Path() / "sent").string();
    UpssimProcess sim({"serial", "--delay", "3000", "--sent-log", sent});
    CliWorkshop cli;
    cli.Serial(sim.FirstLine());
    const RunResult first = cli.Run({"send", "Q1"});
    EXPECT_EQ(first.exitCode, 4);
    ASSERT_TRUE(WaitForFile(
        sent, [](const std::string& bytes) { return Contains(bytes, Q1_REPLY); }, std::chrono::seconds(10)));
    const RunResult second = cli.Run({"send", "FWV"});
    EXPECT_FALSE(Contains(second.out, "(230.0")) << second.out;
    EXPECT_EQ(second.exitCode, 4) << second.out;
}

TEST(CliFailureTest, AnImageWithNothingToSendIsRefusedAndNoFrameGoesOut) {
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    UpssimProcess sim({"hid", "--frame-log", frameLog});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    // Every record of the fixture lies in the TR models' protected section.
    const RunResult result = cli.Run({"update", "ups", FIXTURE});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.out, "nothing was sent")) << result.out;
    sim.Stop();
    EXPECT_EQ(ReadFileBytes(frameLog), "");
}

TEST(CliFailureTest, OutputReportsTooShortForAFrameAreRefusedBeforeAnyFrame) {
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    UpssimProcess sim({"hid", "--output-size", "12", "--frame-log", frameLog});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    const RunResult result = cli.Run(UPDATE);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: its output reports carry 11 data bytes")) << result.err;
    sim.Stop();
    EXPECT_EQ(ReadFileBytes(frameLog), "");
}

TEST(CliFailureTest, AnEndFrameThatDoesNotGoOutFailsTheUpdate) {
    UpssimProcess sim({"hid", "--stall-after", std::to_string(FIXTURE_FRAMES)});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    const RunResult result = cli.Run(UPDATE);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.out, "Send EOF Command ERROR!\n")) << result.out;
    EXPECT_TRUE(Contains(result.out, "UPS firmware update failure!\n"));
    EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: the end frame was not written")) << result.err;
}

// The UPS echoes the last frame twice: its answer was not its own, so the
// end frame, which would make the unit run the image, never goes out.
TEST(CliFailureTest, AnRs232UpdateOutOfStepSendsNoEndFrame) {
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    UpssimProcess sim({"serial", "--double-echo", "3", "--frame-log", frameLog});
    CliWorkshop cli;
    cli.Serial(sim.FirstLine());
    const RunResult result = cli.Run({"--json", "update", "ups", FIXTURE});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    const std::vector<nlohmann::ordered_json> lines = JsonLines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["event"], "result");
    EXPECT_EQ(lines.back()["ok"], false);
    bool outOfStep = false;
    for (const nlohmann::ordered_json& detail : Events(lines, "detail")) {
        outOfStep = outOfStep || Contains(detail["text"].get<std::string>(), "the device is out of step: after the echo of frame 3");
    }
    EXPECT_TRUE(outOfStep) << result.out;
    EXPECT_FALSE(Contains(result.out, "successful")) << result.out;
    sim.Stop();
    const std::string frames = ReadFileBytes(frameLog);
    EXPECT_EQ(frames.size(), 3 * 132U);
    EXPECT_FALSE(Contains(frames, "EOF"));
}

TEST(CliFailureTest, ACycleWhoseTestLogCannotBeCreatedExitsWithOne) {
    UpssimProcess sim({"hid"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    std::filesystem::create_directory(cli.dir.Path() / "UPSlog.txt");
    const RunResult result = cli.Run({"cycle", "--seconds", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: UPSlog.txt")) << result.err;
}

// Root opens every node; a user without the udev rule gets the reason, not
// "not found". The fake root and the working folder are open to all; the
// node (the simulator's pseudo-terminal) is root's alone.
TEST(CliFailureTest, AUserWhoMayNotOpenTheNodeIsToldSo) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the tool as another user";
    }
    TempDir shared;
    const std::filesystem::path root = shared.Path() / "root";
    UpssimProcess sim({"hid", "--root", root.string()});
    CliWorkshop cli;
    cli.Hid(root.string());
    for (const std::filesystem::path& path : {shared.Path(), cli.dir.Path()}) {
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
    ASSERT_EQ(chmod((cli.dir.Path() / "UPSDeviceList.ini").c_str(), 0644), 0);
    const RunResult result = RunProgram("/usr/bin/setpriv",
                                        {"--reuid=nobody", "--regid=nogroup", "--clear-groups", CLI_PATH, "open"},
                                        cli.options);
    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    EXPECT_TRUE(Contains(result.err, "Permission denied; the udev rule")) << result.err;
    EXPECT_FALSE(Contains(result.err, "is attached")) << result.err;
}

}  // namespace
