// Sessions recorded with --record and played back by upssim --replay: the
// tool's output is the same as against the device, and a tool that sends
// something else is told where the difference is.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "NamedCases.h"

namespace {

using named_cases::PrintTo;

using namespace cli_test;

constexpr std::chrono::seconds SIM_START{10};

// upssim as a child whose standard error the test reads.
struct Player {
    ChildProcess child;
    std::string where;

    explicit Player(const std::vector<std::string>& args) : child(UPSSIM_PATH, args) {
        EXPECT_TRUE(child.WaitForOutput([](const std::string& out) { return Contains(out, "\n"); }, SIM_START));
        where = child.Stdout().substr(0, child.Stdout().find('\n'));
    }
    // Stops the player and reads what it said to the end; its exit code.
    int Stop() {
        child.Signal(SIGTERM);
        return child.Wait(SIM_START);
    }
};

void Aim(CliWorkshop& cli, const std::string& link, const std::string& where) {
    if (link == "serial") {
        cli.Serial(where);
    } else {
        cli.Hid(where);
    }
}

struct SessionCase {
    const char* name;
    const char* link;
    std::vector<std::string> sim;  // options of the device recorded
    std::vector<std::string> args;
};

class ReplayTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(ReplayTest, ARecordedSessionReplaysWithTheSameOutput) {
    const SessionCase& c = GetParam();
    TempDir keep;
    const std::string recording = (keep.Path() / "session.jsonl").string();
    RunResult recorded{};
    {
        std::vector<std::string> simArgs{c.link};
        simArgs.insert(simArgs.end(), c.sim.begin(), c.sim.end());
        UpssimProcess device(simArgs);
        CliWorkshop cli;
        Aim(cli, c.link, device.FirstLine());
        std::vector<std::string> args{"--record", recording};
        args.insert(args.end(), c.args.begin(), c.args.end());
        recorded = cli.Run(args);
    }
    ASSERT_FALSE(ReadFileBytes(recording).empty());

    Player player({"--replay", recording});
    CliWorkshop cli;
    Aim(cli, c.link, player.where);
    const RunResult replayed = cli.Run(c.args);
    EXPECT_EQ(player.Stop(), 0) << player.child.Stderr();
    EXPECT_EQ(replayed.exitCode, recorded.exitCode) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
    EXPECT_EQ(player.child.Stderr(), "");
}

const std::vector<std::string> UPDATE{"update", "ups", FIXTURE, "--protect-section"};

// A cycle's length decides how many rounds it makes: a round a second, and
// the stop half a second after the second round, far from either.
INSTANTIATE_TEST_SUITE_P(
    Commands, ReplayTest,
    ::testing::Values(SessionCase{"SendSerial", "serial", {}, {"send", "Q1"}},
                      SessionCase{"SendHid", "hid", {}, {"send", "FWV"}},
                      SessionCase{"CycleSerial", "serial", {}, {"cycle", "--interval", "1", "--seconds", "1.5"}},
                      SessionCase{"CycleHid", "hid", {}, {"cycle", "--select", "Q1", "--interval", "1", "--seconds", "1.5"}},
                      SessionCase{"UpdateSerial", "serial", {}, UPDATE},
                      SessionCase{"UpdateHid", "hid", {}, UPDATE}),
    named_cases::ByName());

// One object per transfer: the serial line's rate, the command as one block,
// the reply as one record however many reads it took; over HID whole
// reports, the output report with its report ID and zero fill.
TEST(ReplayTest, TheRecordingIsInTheDocumentedForm) {
    struct Case {
        const char* link;
        std::vector<std::string> expected;  // dir, bytes, report of each transfer
    };
    const std::string q1Hex = "283233302e30203233302e30203233302e30203032312035302e3020322e32372032352e302030303030313030310d";
    const std::string report = "0051310d" + std::string(64, '0');
    for (const Case& c : {Case{"serial", {"set 2400", "out 51310d false", "in " + q1Hex + " false"}},
                          Case{"hid", {"out " + report + " true", "in " + q1Hex.substr(0, 16) + " true"}}}) {
        SCOPED_TRACE(c.link);
        TempDir keep;
        const std::string recording = (keep.Path() / "session.jsonl").string();
        UpssimProcess device({c.link});
        CliWorkshop cli;
        Aim(cli, c.link, device.FirstLine());
        ASSERT_EQ(cli.Run({"--record", recording, "send", "Q1"}).exitCode, 0);
        std::vector<std::string> transfers;
        double last = 0;
        for (const nlohmann::ordered_json& record : JsonLines(ReadFileBytes(recording))) {
            ASSERT_TRUE(record["t"].is_number());
            EXPECT_GE(record["t"].get<double>(), last);
            last = record["t"].get<double>();
            if (record["dir"] == "set") {
                transfers.push_back("set " + std::to_string(record["baud"].get<int>()));
                continue;
            }
            EXPECT_EQ(record["link"], c.link);
            transfers.push_back(record["dir"].get<std::string>() + " " + record["bytes"].get<std::string>() + " " +
                                (record["report"].get<bool>() ? "true" : "false"));
        }
        ASSERT_GE(transfers.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(transfers[i], c.expected[i]);
        }
    }
}

TEST(ReplayTest, ACommandThatDiffersIsNamed) {
    TempDir keep;
    const std::string recording = (keep.Path() / "session.jsonl").string();
    {
        UpssimProcess device({"hid"});
        CliWorkshop cli;
        cli.Hid(device.FirstLine());
        ASSERT_EQ(cli.Run({"--record", recording, "send", "Q1"}).exitCode, 0);
    }
    Player player({"--replay", recording, "--full-speed"});
    CliWorkshop cli;
    cli.Hid(player.where);
    EXPECT_EQ(cli.Run({"send", "Q2"}).exitCode, 4);  // nothing answers a command that differs
    EXPECT_EQ(player.Stop(), 3);
    EXPECT_TRUE(Contains(player.child.Stderr(),
                         "replay differs: line 1 has the tool send \"Q1\\r\", it sent \"Q2\\r\" (first difference at byte 3)"))
        << player.child.Stderr();
}

TEST(ReplayTest, AToolThatStopsShortIsNamed) {
    TempDir keep;
    const std::string recording = (keep.Path() / "session.jsonl").string();
    keep.Write("session.jsonl", "{\"t\": 0.1, \"dir\": \"set\", \"baud\": 2400}\n"
                                "{\"t\": 0.2, \"dir\": \"out\", \"link\": \"serial\", \"bytes\": \"51310d\", \"report\": false}\n"
                                "{\"t\": 0.3, \"dir\": \"in\", \"link\": \"serial\", \"bytes\": \"4e414b0d\", \"report\": false}\n"
                                "{\"t\": 0.4, \"dir\": \"out\", \"link\": \"serial\", \"bytes\": \"46570d\", \"report\": false}\n");
    Player player({"--replay", recording});
    CliWorkshop cli;
    cli.Serial(player.where);
    const RunResult run = cli.Run({"send", "Q1"});
    EXPECT_EQ(run.exitCode, 5) << run.err;  // the recorded device refused it
    EXPECT_EQ(player.Stop(), 3);
    EXPECT_TRUE(Contains(player.child.Stderr(), "line 4 has the tool send \"FW\\r\", it sent nothing more"))
        << player.child.Stderr();
}

TEST(ReplayTest, ARecordingThatIsNoneIsRefusedWithItsLine) {
    TempDir keep;
    keep.Write("bad.jsonl", "{\"t\": 0.1, \"dir\": \"out\", \"link\": \"serial\", \"bytes\": \"51\", \"report\": false}\n"
                            "{\"t\": 0.2, \"dir\": \"out\", \"link\": \"hid\", \"bytes\": \"5\", \"report\": true}\n");
    const RunResult run = RunProgram(UPSSIM_PATH, {"--replay", (keep.Path() / "bad.jsonl").string()}, {});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "bad.jsonl:2: a hid record in a recording of a serial link")) << run.err;
}

// What the replay reads is bounded and every record holds bytes: a file that
// never ends a line (/dev/zero), a line no record is as long as, and an
// empty record are refused with their line before any device is announced.
TEST(ReplayTest, EndlessFilesOverlongLinesAndEmptyRecordsAreRefused) {
    TempDir keep;
    const std::string good = "{\"t\": 0.1, \"dir\": \"out\", \"link\": \"serial\", \"bytes\": \"5131\"}\n";
    struct Case {
        std::string file;
        std::string says;
    };
    const std::vector<Case> cases{
        {"/dev/zero", "/dev/zero:1: longer than 65536 bytes, which no record is"},
        {keep.Write("long.jsonl", good + "{\"t\": 0.2, \"dir\": \"in\", \"link\": \"serial\", \"bytes\": \"" +
                                      std::string(70000, '0') + "\"}\n")
             .string(),
         "long.jsonl:2: longer than 65536 bytes, which no record is"},
        {keep.Write("empty-out.jsonl", good + "{\"t\": 0.2, \"dir\": \"out\", \"link\": \"serial\", \"bytes\": \"\"}\n")
             .string(),
         "empty-out.jsonl:2: \"bytes\" is empty: a record holds the bytes of one transfer"},
        {keep.Write("empty-in.jsonl", "{\"t\": 0.2, \"dir\": \"in\", \"link\": \"hid\", \"bytes\": \"\", \"report\": true}")
             .string(),
         "empty-in.jsonl:1: \"bytes\" is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult run = RunProgram(UPSSIM_PATH, {"--replay", c.file}, {}, std::chrono::seconds(20));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");  // no device to point a tool at
        EXPECT_TRUE(run.err.starts_with("upssim: ")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    }
}

// A field fault kept as a recording: a UPS that refused frame 3 of a firmware
// update over HID. The tool stops there, as it did against the unit.
TEST(ReplayTest, TheRecordedFieldFaultReplays) {
    Player player({"--replay", std::string(TEST_DATA_DIR) + "/replay/hid-update-nak-frame-3.jsonl", "--full-speed"});
    CliWorkshop cli;
    cli.Hid(player.where);
    const RunResult run = cli.Run(UPDATE);
    EXPECT_EQ(player.Stop(), 0) << player.child.Stderr();
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, "frame 3")) << run.err;
}

}  // namespace
