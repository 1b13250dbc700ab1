#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "ChildProcess.h"
#include "TempDir.h"
#include "UpssimProcess.h"

namespace {

const std::string SEPARATOR(36, '-');

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A working directory with a device list naming one device.
struct CliRun {
    TempDir dir;
    ChildProcess::Options options{dir.Path(), {}};

    void Serial(const std::string& ptyPath) {
        dir.Write("UPSDeviceList.ini",
                  "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nVID=0\nPID=0\nMODEL=TR3000\nINTERFACE=COM1\n"
                  "[COMPORTS]\nCOM1=" + ptyPath + "\n");
    }
    void Hid(const std::string& root, int pid = 75) {
        dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nVID=0x1209\nPID=" +
                                           std::to_string(pid) + "\nMODEL=TR3000\nINTERFACE=HID\n");
        options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", root}};
    }
    RunResult Run(const std::vector<std::string>& args) { return RunProgram(CLI_PATH, args, options); }
};

TEST(CliTest, ListInAnEmptyDirectoryPrintsTheBuiltInEntry) {
    CliRun cli;
    const RunResult result = cli.Run({"list"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "0\tTR48K\tHID\t0x1209\t0x4b\n");
}

TEST(CliTest, UsageErrorsExitWithTwo) {
    CliRun cli;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"frobnicate"}, {"--bogus", "list"}, {}, {"send", std::string(33, 'A')},
          {"cycle", "--select", "Q1,XYZ", "--seconds", "1"}, {"--device", "3", "open"}}) {
        const RunResult result = cli.Run(args);
        EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(result.err.empty());
    }
}

TEST(CliTest, OpenWithoutTheDeviceFails) {
    CliRun cli;
    TempDir emptyRoot;
    cli.options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", emptyRoot.Path().string()}};
    const RunResult result = cli.Run({"open"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "Open The HID Interface!\nCan not find the HID Device!\n");
}

TEST(CliTest, OpenSerialUpsThroughTheSimulator) {
    UpssimProcess sim({"serial"});
    CliRun cli;
    cli.Serial(sim.FirstLine());
    const RunResult result = cli.Run({"open"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Open Ihe RS232 Interface!\nCom1 Is Opened!\nClose Serial UPS OK!\n" + SEPARATOR + "\n");
    EXPECT_EQ(result.err, "Brevantolemory: Com1 Is Opened, Please Connect UPS To Com1\n");
}

TEST(CliTest, OpenHidUpsThroughTheSimulator) {
    UpssimProcess sim({"hid"});
    CliRun cli;
    cli.Hid(sim.FirstLine());
    const RunResult result = cli.Run({"open"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Open The HID Interface!\nFind the HID Device OK!\nClose HID UPS OK!\n" + SEPARATOR + "\n");
}

class CliLinkTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        sim = std::make_unique<UpssimProcess>(std::vector<std::string>{GetParam()});
        if (GetParam() == "serial") {
            cli.Serial(sim->FirstLine());
        } else {
            cli.Hid(sim->FirstLine());
        }
    }
    std::unique_ptr<UpssimProcess> sim;
    CliRun cli;
};

TEST_P(CliLinkTest, SendQ1PrintsTheStatusLine) {
    const RunResult result = cli.Run({"send", "Q1"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(Contains(result.out, "Send UPS command\nQ1\n(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r\n"))
        << result.out;
}

TEST_P(CliLinkTest, CycleRunsForItsSecondsAndWritesTheTestLog) {
    const RunResult result = cli.Run({"cycle", "--seconds", "3"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(Contains(result.out, "Q1\n")) << result.out;
    EXPECT_TRUE(Contains(result.out, "The auto send command thread Eixt!\n"));
    const std::string log = ReadFileBytes(cli.dir.Path() / "UPSlog.txt");
    EXPECT_EQ(log.rfind("\rTest Begin Time: ", 0), 0U);
    EXPECT_TRUE(Contains(log, "Q1\r(230.0"));
    EXPECT_TRUE(Contains(log, "\r\rTest Finish Time: "));
}

TEST_P(CliLinkTest, CtrlCStopsTheCycleCleanly) {
    ChildProcess cycle(CLI_PATH, {"cycle", "--select", "Q1,FWV", "--seconds", "60"}, cli.options);
    ASSERT_TRUE(cycle.WaitForOutput([](const std::string& out) { return Contains(out, "FWV\n"); },
                                    std::chrono::seconds(10)));
    cycle.Signal(SIGINT);
    EXPECT_EQ(cycle.Wait(std::chrono::seconds(10)), 0);
    EXPECT_TRUE(Contains(cycle.Stdout(), "Stop auto send UPS command\n"));
    const std::string log = ReadFileBytes(cli.dir.Path() / "UPSlog.txt");
    EXPECT_EQ(log.substr(log.size() - 23), "----------------------\r");
    EXPECT_TRUE(Contains(log, "\r\rTest Finish Time: "));
}

INSTANTIATE_TEST_SUITE_P(Links, CliLinkTest, ::testing::Values("serial", "hid"));

}  // namespace
