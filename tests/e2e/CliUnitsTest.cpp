// Several devices at once: each unit in its own folder, all in parallel,
// the run's outcome the sum of theirs.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliWorkshop.h"

namespace {

using namespace cli_test;

// Runs the command line against racks of simulated HID units and judges it by its exit code, its
// tagged output lines, the folder each unit gets and the frames each simulator logged. Each test
// fills a Rack before it points a CliWorkshop at the rack's root, since the run finds its devices
// there. Tests that compare frame logs stop the rack first, so that the logs are complete when
// read.
const std::vector<std::string> UPDATE{"update", "ups", FIXTURE, "--protect-section"};

// Takes args by value, so the shared UPDATE stays unchanged. The front goes before the subcommand:
// With(UPDATE, {"--path", nodes}) gives --path, nodes, update, ups and the rest.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& front) {
    args.insert(args.begin(), front.begin(), front.end());
    return args;
}

// Each unit is named by its serial number, which stays when it is plugged
// in again (its node does not).
TEST(CliUnitsTest, UpdatesThreeHidUnitsAtOnceEachInItsFolder) {
    Rack rack;
    for (int unit = 0; unit < 3; ++unit) {
        rack.Add({"--delay", "5", "--serial-number", "SN-" + std::to_string(unit)});
    }
    CliWorkshop cli;
    cli.Hid(rack.root.string());
    const RunResult result = cli.Run(With(UPDATE, {"--path", rack.Nodes()}));
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    rack.Stop();
    for (std::size_t unit = 0; unit < 3; ++unit) {
        const std::string name = "SN-" + std::to_string(unit);
        const std::string image = cli.File("unit-" + name + "/tmp.bin");
        // HidFrames returns nothing for an empty image, which would leave the end frame alone as
        // the expected log, so a missing tmp.bin stops the test here.
        ASSERT_FALSE(image.empty()) << name;
        // Each 20-byte record of the image holds 16 data bytes from offset 4, sent as two frames
        // of 8; the second frame's address is 8 higher.
        EXPECT_EQ(ReadFileBytes(rack.Frames(unit)), HidFrames(image, 20, 2) + UPS_END_FRAME) << name;
        EXPECT_TRUE(Contains(result.out, "[" + name + "] UPS firmware update successful!\n"));
        EXPECT_TRUE(Contains(result.err, "[" + name + "] Brevantolemory: Firmware Update Successful\n"));
    }
    const std::vector<std::string> lines = Lines(result.out);
    for (const std::string& line : lines) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix check.
        EXPECT_EQ(line.rfind("[SN-", 0), 0U) << line;
    }
    // Without three lines, lines.end() - 3 below would point before the start of the vector.
    ASSERT_GE(lines.size(), 3U);
    // The units run in parallel, yet the closing summary is expected in the order of the nodes
    // given to --path.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"[SN-0] update succeeded", "[SN-1] update succeeded",
                                        "[SN-2] update succeeded"}));
}

TEST(CliUnitsTest, AUnitThatVanishesMidTransferFailsAlone) {
    Rack rack;
    rack.Add();
    rack.Add({"--vanish-at", "3"});
    rack.Add();
    CliWorkshop cli;
    cli.Hid(rack.root.string());
    // Nodes relative to the working folder, not to the units' own.
    std::string nodes;
    for (std::size_t unit = 0; unit < 3; ++unit) {
        nodes += (unit == 0 ? "" : ",") + std::filesystem::path(rack.Node(unit)).lexically_relative(cli.dir.Path()).string();
    }
    const RunResult result = cli.Run(With(UPDATE, {"--path", nodes}));
    // One failed unit is enough to make the whole run exit with 1, though the other two succeed.
    EXPECT_EQ(result.exitCode, 1);
    rack.Stop();
    // Index 1 is left out because its transfer was cut short; its neighbours must still have
    // received the full image and the end frame.
    for (std::size_t unit : {0U, 2U}) {
        const std::string image = cli.File("unit-" + Rack::Name(unit) + "/tmp.bin");
        EXPECT_EQ(ReadFileBytes(rack.Frames(unit)), HidFrames(image, 20, 2) + UPS_END_FRAME) << unit;
    }
    // Matching across the newline also pins the order: the failed unit's line comes directly after
    // that of 1-1.
    EXPECT_TRUE(Contains(result.out, "[1-1] update succeeded\n[1-2] update failed (exit 1)")) << result.out;
    EXPECT_TRUE(Contains(result.out, "[1-3] update succeeded\n"));
    EXPECT_TRUE(Contains(result.err, "[1-2] brevantolemory-cli: ")) << result.err;
}

// Entries of the device list run as units, named by their USB port paths
// (they have no serial number); --json carries the unit in every event and
// ends with the run's result; one Prometheus file has them all.
TEST(CliUnitsTest, EntriesOfTheListRunAsUnitsNamedByTheirPorts) {
    Rack rack;
    rack.Add({"--pid", "75"});
    rack.Add({"--pid", "76"});
    CliWorkshop cli;
    // The product IDs tie entries to simulators: entry 0 finds the one with 75, which is 1-1, and
    // entry 1 the one with 76, which is 1-2.
    cli.Entries(rack.root.string(), {"VID=0x1209\nPID=75\nMODEL=TR3000\nINTERFACE=HID\n",
                                     "VID=0x1209\nPID=76\nMODEL=TR1500\nINTERFACE=HID\n"});
    const RunResult result = cli.Run({"-d", "0,1", "--json", "--prometheus", "all.prom", "status"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.err, "");
    const std::vector<nlohmann::ordered_json> lines = JsonLines(result.out);
    ASSERT_FALSE(lines.empty());
    // The bound i + 1 < size leaves out the last line, the result of the whole run, which must
    // carry no unit.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // A missing "unit" reads as an empty string, so it fails the expectation below instead of
        // throwing.
        const std::string unit = lines[i].value("unit", "");
        EXPECT_TRUE(unit == "1-1" || unit == "1-2") << lines[i];
    }
    EXPECT_FALSE(lines.back().contains("unit"));
    EXPECT_EQ(lines.back()["event"], "result");
    EXPECT_EQ(lines.back()["ok"], true);
    const std::vector<nlohmann::ordered_json> statuses = Events(lines, "status");
    ASSERT_EQ(statuses.size(), 2U);
    EXPECT_EQ(statuses[0]["variables"]["input.voltage"], 230.0);
    const std::string metrics = cli.File("all.prom");
    EXPECT_TRUE(Contains(metrics, "brevantolemory_input_voltage_volts{model=\"TR3000\",serial=\"\",port=\"1-1\"} 230.0\n"))
        << metrics;
    EXPECT_TRUE(Contains(metrics, "brevantolemory_up{model=\"TR1500\",serial=\"\",port=\"1-2\"} 1\n"));
    EXPECT_TRUE(std::filesystem::is_directory(cli.dir.Path() / "unit-1-1"));
    EXPECT_TRUE(std::filesystem::is_directory(cli.dir.Path() / "unit-1-2"));
}

// A serial number that two units share (as cheap adapters all report one)
// names neither: they go by their USB port paths; a unit not there by its
// entry's index.
TEST(CliUnitsTest, UnitsThatShareASerialNumberGoByTheirPorts) {
    Rack rack;
    rack.Add({"--serial-number", "SAME"});
    rack.Add({"--serial-number", "SAME"});
    CliWorkshop cli;
    cli.Hid(rack.root.string());
    const RunResult byPath = cli.Run({"--path", rack.Nodes(), "send", "Q1"});
    EXPECT_EQ(byPath.exitCode, 0) << byPath.out << byPath.err;
    for (std::size_t unit = 0; unit < 2; ++unit) {
        EXPECT_TRUE(Contains(byPath.out, "[" + Rack::Name(unit) + "] send succeeded\n")) << byPath.out;
        EXPECT_TRUE(std::filesystem::is_directory(cli.dir.Path() / ("unit-" + Rack::Name(unit))));
    }
    // No simulator in the rack has product ID 99, so entry 1 finds no device.
    cli.Entries(rack.root.string(), {"VID=0x1209\nPID=75\nMODEL=TR3000\nINTERFACE=HID\n",
                                     "VID=0x1209\nPID=99\nMODEL=TR1\nINTERFACE=HID\n"});
    const RunResult byEntry = cli.Run({"-d", "1,0", "send", "Q1"});
    // The name is the entry's index in the device list, not its place in -d: entry 1 is asked for
    // first, yet shows as [1], not [0].
    EXPECT_TRUE(Contains(byEntry.out, "[1] send failed (exit 3)")) << byEntry.out;
}

TEST(CliUnitsTest, CtrlCCancelsEveryRunningUnit) {
    Rack rack;
    for (int unit = 0; unit < 3; ++unit) {
        // The delay keeps the transfers going long enough for the signal to arrive in the middle
        // of them.
        rack.Add({"--delay", "100"});
    }
    CliWorkshop cli;
    cli.Hid(rack.root.string());
    // Started as a child process because cli.Run returns only when the program has ended, and the
    // signal has to reach it while it runs.
    ChildProcess run(CLI_PATH, With(UPDATE, {"-v", "--path", rack.Nodes()}), cli.options);
    // Holds only once all three units have reported sent data, so that the signal interrupts three
    // transfers and not a unit that has yet to begin.
    const auto transferring = [](const std::string& out) {
        return Contains(out, "[1-1] Send the UPS firmware data OK") &&
               Contains(out, "[1-2] Send the UPS firmware data OK") &&
               Contains(out, "[1-3] Send the UPS firmware data OK");
    };
    ASSERT_TRUE(run.WaitForOutput(transferring, std::chrono::seconds(20))) << run.Stdout();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(std::chrono::seconds(10)), 1);
    rack.Stop();
    for (std::size_t unit = 0; unit < 3; ++unit) {
        const std::string name = "[" + Rack::Name(unit) + "] ";
        EXPECT_TRUE(Contains(run.Stdout(), name + "UPS firmware update failure!\n")) << run.Stdout();
        EXPECT_TRUE(Contains(run.Stdout(), name + "update failed (exit 1)"));
        // The end frame closes a full transfer, so its absence shows that the unit was stopped
        // before the end.
        EXPECT_FALSE(Contains(ReadFileBytes(rack.Frames(unit)), UPS_END_FRAME)) << unit;
    }
}

}  // namespace
