#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "CliWorkshop.h"
#include "NamedCases.h"

namespace {

using named_cases::PrintTo;

using namespace cli_test;

TEST(CliTest, ListInAnEmptyDirectoryPrintsTheBuiltInEntry) {
    CliWorkshop cli;
    const RunResult result = cli.Run({"list"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "0\tTR48K\tHID\t0x1209\t0x4b\n");
}

TEST(CliTest, UsageErrorsExitWithTwo) {
    CliWorkshop cli;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"frobnicate"},
             {"--bogus", "list"},
             {},
             {"send", std::string(33, 'A')},
             {"cycle", "--select", "Q1,XYZ", "--seconds", "1"},
             {"--device", "3", "open"},
             // A cycle lasts from 0 to 30 days; nothing else is a duration.
             {"cycle", "--seconds", "nan"},
             {"cycle", "--seconds", "inf"},
             {"cycle", "--seconds", "-1"},
             {"cycle", "--seconds", "9.3e9"},
             {"cycle", "--seconds", "1e300"},
             {"cycle", "--seconds", "2592001"},
             {"cycle", "--seconds", "3s"},
             {"-d", "x", "open"},
             {"-C", (cli.dir.Path() / "missing").string(), "list"},
             {"--prometheus", "metrics.prom", "send", "Q1"},
             {"--name", "rack 1", "status"},
             {"cycle", "--seconds", "1", "--interval", "-1"},
             {"cycle", "--seconds", "1", "--interval", "nan"},
             {"-d", "0,1", "--prometheus", "metrics.prom", "cycle", "--seconds", "1"},
             {"prepare", "ups", "f.s19", "--for", "hid"},
             {"prepare", "ups", "f.s19", "--for", "usb", "--model", "TR3000"},
             // Several devices: only update, cycle, status and send, each unit a folder of its own.
             {"-d", "0,1", "open"},
             {"-d", "0,0", "send", "Q1"},
             {"--path", "/a/hidraw0,/b/hidraw0", "send", "Q1"},
             {"-d", "0,1", "--path", "/dev/hidraw0", "send", "Q1"},
             {"-d", "0,1", "--serial", "A1", "send", "Q1"},
             {"-d", "0,1", "--port", "1-2", "send", "Q1"},
             // One device is named one way.
             {"--port", "1-2", "--path", "/dev/hidraw0", "open"},
             {"--wait", "-1", "open"},
             // The version check asks the UPS, and needs a version to expect.
             {"update", "usb", "f.s19", "--verify"},
             {"update", "ups", "f.s19", "--expect-version", ""},
             {"update", "ups", "f.s19", "--restart-wait", "0"},
         }) {
        const RunResult result = cli.Run(args);
        EXPECT_EQ(result.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: ")) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(CliTest, HelpListsTheCommandsAndTheExitCodes) {
    const RunResult result = CliWorkshop().Run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* part : {"list", "scan", "status", "cycle", "--workdir", "--json", "Exit codes:",
                             "  2  usage error", "  3  the device was not found", "  5  the device answered but refused"}) {
        EXPECT_TRUE(Contains(result.out, part)) << part;
    }
}

TEST(CliTest, OpenWithoutTheDeviceSaysWhyAndExitsWithThree) {
    CliWorkshop cli;
    TempDir emptyRoot;
    cli.options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", emptyRoot.Path().string()}};
    const RunResult result = cli.Run({"open"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "Open The HID Interface!\nCan not find the HID Device!\n");
    EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: no hidraw device with VID:PID 1209:004B is attached\n"))
        << result.err;
}

TEST(CliTest, OpenSerialUpsThroughTheSimulator) {
    UpssimProcess sim({"serial"});
    CliWorkshop cli;
    cli.Serial(sim.FirstLine());
    const RunResult result = cli.Run({"open"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Open Ihe RS232 Interface!\nCom1 Is Opened!\nClose Serial UPS OK!\n" + SEPARATOR + "\n");
    EXPECT_EQ(result.err, "Brevantolemory: Com1 Is Opened, Please Connect UPS To Com1\n");
}

TEST(CliTest, OpenHidUpsThroughTheSimulator) {
    UpssimProcess sim({"hid"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    const RunResult result = cli.Run({"open"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Open The HID Interface!\nFind the HID Device OK!\nClose HID UPS OK!\n" + SEPARATOR + "\n");
}

TEST(CliTest, OptionsStandBeforeOrAfterTheCommandAndWorkInTheFolderOfC) {
    UpssimProcess sim({"hid"});
    CliWorkshop cli;
    cli.Entries(sim.FirstLine(), {"VID=0x1209\nPID=99\nMODEL=TR1\nINTERFACE=HID\n",
                                  "VID=0x1209\nPID=75\nMODEL=TR3000\nINTERFACE=HID\n"});
    TempDir elsewhere;
    ChildProcess::Options away{elsewhere.Path(), cli.options.environment};
    const std::string folder = cli.dir.Path().string();
    std::string first;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-C", folder, "-d", "1", "send", "Q1"},
             {"send", "--device", "1", "Q1", "--workdir", folder},
             {"send", "Q1", "-d1", "-C", folder},
         }) {
        const RunResult result = RunProgram(CLI_PATH, args, away);
        EXPECT_EQ(result.exitCode, 0) << ::testing::PrintToString(args) << result.err;
        EXPECT_TRUE(Contains(result.out, Q1_REPLY + "\n")) << result.out;
        EXPECT_EQ(result.out, first.empty() ? result.out : first);
        first = result.out;
    }
}

// The simulator's link: its first argument.
struct LinkCase {
    const char* name;
    std::string link;
};

class CliLinkTest : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        sim = std::make_unique<UpssimProcess>(std::vector<std::string>{GetParam().link});
        if (GetParam().link == "serial") {
            cli.Serial(sim->FirstLine());
        } else {
            cli.Hid(sim->FirstLine());
        }
    }
    std::unique_ptr<UpssimProcess> sim;
    CliWorkshop cli;
};

TEST_P(CliLinkTest, SendQ1PrintsTheStatusLine) {
    const RunResult result = cli.Run({"send", "Q1"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(Contains(result.out, "Send UPS command\nQ1\n" + Q1_REPLY + "\n")) << result.out;
}

TEST_P(CliLinkTest, CycleRunsForItsSecondsAndWritesTheTestLog) {
    const RunResult result = cli.Run({"cycle", "--seconds", "3"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(Contains(result.out, "Q1\n")) << result.out;
    EXPECT_TRUE(Contains(result.out, "The auto send command thread Eixt!\n"));
    const std::string log = cli.File("UPSlog.txt");
    EXPECT_EQ(log.rfind("\rTest Begin Time: ", 0), 0U);
    EXPECT_TRUE(Contains(log, "Q1\r(230.0"));
    EXPECT_TRUE(Contains(log, "\r\rTest Finish Time: "));
}

TEST_P(CliLinkTest, CtrlCStopsTheCycleCleanly) {
    ChildProcess cycle(CLI_PATH, {"cycle", "--select", "Q1,FWV", "--seconds", "60"}, cli.options);
    ASSERT_TRUE(cycle.WaitForOutput([](const std::string& out) { return Contains(out, "FWV\n"); },
                                    std::chrono::seconds(10)));
    const auto signalled = std::chrono::steady_clock::now();
    cycle.Signal(SIGINT);
    EXPECT_EQ(cycle.Wait(std::chrono::seconds(10)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(2));
    const std::string& out = cycle.Stdout();
    EXPECT_TRUE(Contains(out, "Stop auto send UPS command\n"));
    EXPECT_LT(out.find("Stop auto send UPS command\n"), out.find("The auto send command thread Eixt!\n"));
    const std::string log = cli.File("UPSlog.txt");
    EXPECT_EQ(log.substr(log.size() - 23), "----------------------\r");
    EXPECT_TRUE(Contains(log, "\r\rTest Finish Time: "));
}

INSTANTIATE_TEST_SUITE_P(Links, CliLinkTest, ::testing::Values(LinkCase{"Serial", "serial"}, LinkCase{"Hid", "hid"}),
                         named_cases::ByName());

// A NUL in a reply is shown as \x00 and the rest of the reply stays, on the
// screen and in the test log, over both links.
TEST(CliTest, ANulInAReplyIsShownAndCutsNothing) {
    for (const std::string link : {"hid", "serial"}) {
        SCOPED_TRACE(link);
        UpssimProcess sim({link, "--reply-to-all", "--reply", "(AB\\x00CD"});
        CliWorkshop cli;
        if (link == "serial") {
            cli.Serial(sim.FirstLine());
        } else {
            cli.Hid(sim.FirstLine());
        }
        const RunResult send = cli.Run({"send", "Q1"});
        EXPECT_EQ(send.exitCode, 0) << send.err;
        EXPECT_TRUE(Contains(send.out, "Q1\n(AB\\x00CD\r\n")) << send.out;
        const RunResult cycle = cli.Run({"cycle", "--select", "Q1", "--seconds", "1"});
        EXPECT_EQ(cycle.exitCode, 0) << cycle.err;
        EXPECT_TRUE(Contains(cli.File("UPSlog.txt"), "Q1\r(AB\\x00CD\r")) << cli.File("UPSlog.txt");
    }
}

// A command longer than one output report goes whole, CR and all, over as
// many reports as it needs: the simulator knows no such command and says NAK.
TEST(CliTest, AHidCommandLongerThanAReportGoesWhole) {
    TempDir logs;
    const std::filesystem::path received = logs.Path() / "received";
    UpssimProcess sim({"hid", "--output-size", "8", "--record", received.string()});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    const RunResult result = cli.Run({"send", "ABCDEFGHIJ"});
    EXPECT_EQ(result.exitCode, 5) << result.out << result.err;
    EXPECT_TRUE(Contains(result.out, "ABCDEFGHIJ\nNAK\r\n")) << result.out;
    sim.Stop();
    EXPECT_EQ(ReadFileBytes(received), std::string("\0ABCDEFG\0HIJ\r\0\0\0", 16));
}

}  // namespace
