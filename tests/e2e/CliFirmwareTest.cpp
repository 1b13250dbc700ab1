#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "UpssimProcess.h"

namespace {

const std::string FIXTURE = std::string(TEST_DATA_DIR) + "/firmware/ups-f9e0.s19";
// Addresses below the card's protected top of memory.
const std::string CARD_FIXTURE = std::string(TEST_DATA_DIR) + "/firmware/e000-sixteen.s19";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Workshop {
    TempDir dir;
    ChildProcess::Options options{dir.Path(), {}};

    void Hid(const std::string& root, const std::string& model, int pid) {
        dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nVID=0x1209\nPID=" +
                                           std::to_string(pid) + "\nMODEL=" + model + "\nINTERFACE=HID\n");
        options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", root}};
    }
    void Serial(const std::string& pty, const std::string& model) {
        dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nVID=0\nPID=0\nMODEL=" + model +
                                           "\nINTERFACE=COM1\n[COMPORTS]\nCOM1=" + pty + "\n");
    }
    RunResult Run(const std::vector<std::string>& args) { return RunProgram(CLI_PATH, args, options); }
    std::string Bin() const { return ReadFileBytes(dir.Path() / "tmp.bin"); }
};

// The frames a HID transfer sends for tmp.bin when every record goes out.
std::string HidFrames(const std::string& image, std::size_t recordSize, std::size_t framesPerRecord) {
    std::string frames;
    for (std::size_t record = 0; record + recordSize <= image.size(); record += recordSize) {
        const unsigned address = static_cast<unsigned char>(image[record + 1]) * 256U +
                                 static_cast<unsigned char>(image[record + 2]);
        for (std::size_t k = 0; k < framesPerRecord; ++k) {
            const unsigned frameAddress = (address + 8 * k) & 0xFFFF;
            std::string frame{'\x10', static_cast<char>(frameAddress >> 8), static_cast<char>(frameAddress & 0xFF),
                              '\x08'};
            frame += image.substr(record + 4 + 8 * k, 8) + std::string(4, '\0');
            frames += frame;
        }
    }
    return frames;
}

struct PrepareCase {
    const char* name;
    bool serial;
    std::string model;
    std::string panel;
    std::size_t recordSize;
};

class CliPrepareTest : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(CliPrepareTest, WritesTheImageForTheDevice) {
    const PrepareCase& c = GetParam();
    UpssimProcess sim(c.serial ? std::vector<std::string>{"serial"}
                               : std::vector<std::string>{"hid", "--pid", c.panel == "usb" ? "129" : "75"});
    Workshop shop;
    if (c.serial) {
        shop.Serial(sim.FirstLine(), c.model);
    } else {
        shop.Hid(sim.FirstLine(), c.model, c.panel == "usb" ? 129 : 75);
    }
    const RunResult result = shop.Run({"prepare", c.panel, FIXTURE});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(Contains(result.out, "Write to tmp.bin file OK\n"));
    const std::string image = shop.Bin();
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.size() % c.recordSize, 0U);
    EXPECT_EQ(static_cast<unsigned char>(image[0]), c.recordSize);
    EXPECT_TRUE(std::filesystem::exists(shop.dir.Path() / "tmp.txt"));
}

INSTANTIATE_TEST_SUITE_P(Devices, CliPrepareTest,
                         ::testing::Values(PrepareCase{"HidTr", false, "TR3000", "ups", 20},
                                           PrepareCase{"HidTq", false, "TQ1000", "ups", 20},
                                           PrepareCase{"Card", false, "TR-CARD", "usb", 36},
                                           PrepareCase{"Serial", true, "TR3000", "ups", 132}),
                         [](const ::testing::TestParamInfo<PrepareCase>& info) { return info.param.name; });

TEST(CliFirmwareTest, PrepareWithoutADeviceWritesTheFilesAndFails) {
    Workshop shop;
    TempDir emptyRoot;
    shop.options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", emptyRoot.Path().string()}};
    const RunResult result = shop.Run({"prepare", "ups", FIXTURE});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(shop.Bin().empty());
}

TEST(CliFirmwareTest, UpdatesAHidUpsFrameForFrame) {
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    UpssimProcess sim({"hid", "--frame-log", frameLog});
    Workshop shop;
    shop.Hid(sim.FirstLine(), "TR3000", 75);
    const RunResult result = shop.Run({"update", "ups", FIXTURE, "--protect-section"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(Contains(result.out, "UPS firmware update successful!\n"));
    EXPECT_TRUE(Contains(result.err, "Brevantolemory: BE CAREFUL!"));
    EXPECT_TRUE(Contains(result.err, "Brevantolemory: Firmware Update Successful\n"));
    const std::string endFrame = std::string("\x10\x00\x00\x03""EOF", 7) + std::string(9, '\0');
    sim.Stop();  // the simulator has recorded every frame it was sent
    EXPECT_EQ(ReadFileBytes(frameLog), HidFrames(shop.Bin(), 20, 2) + endFrame);
}

TEST(CliFirmwareTest, UpdatesTheCardAndNamesItsCpu) {
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    UpssimProcess sim({"hid", "--pid", "129", "--frame-log", frameLog});
    Workshop shop;
    shop.Hid(sim.FirstLine(), "TR-CARD", 129);
    const RunResult result = shop.Run({"update", "usb", CARD_FIXTURE});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(Contains(result.out, "USB firmware update for JB8 CPU successful!\n"));
    const std::string endFrame = std::string("\x07\x00\x00\x03""EOF", 7) + std::string(9, '\0');
    sim.Stop();  // the simulator has recorded every frame it was sent
    EXPECT_EQ(ReadFileBytes(frameLog), HidFrames(shop.Bin(), 36, 4) + endFrame);
}

TEST(CliFirmwareTest, UpdatesASerialUpsAtNineThousandSixHundredBaud) {
    TempDir logs;
    const std::string speedLog = (logs.Path() / "speeds").string();
    UpssimProcess sim({"serial", "--speed-log", speedLog});
    Workshop shop;
    shop.Serial(sim.FirstLine(), "TR3000");
    const RunResult result = shop.Run({"update", "ups", FIXTURE});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(Contains(result.out, "UPS firmware update successful!\n"));
    sim.Stop();
    const std::string speeds = ReadFileBytes(speedLog);
    EXPECT_EQ(speeds.rfind("2400 command ICP\n", 0), 0U) << speeds;
    EXPECT_TRUE(Contains(speeds, "9600 end\n")) << speeds;
    EXPECT_TRUE(speeds.size() >= 10 && speeds.substr(speeds.size() - 10) == "2400 line\n") << speeds;
}

TEST(CliFirmwareTest, FailedTransferExitsWithOne) {
    UpssimProcess sim({"hid", "--nak-frame", "2"});
    Workshop shop;
    shop.Hid(sim.FirstLine(), "TR3000", 75);
    const RunResult result = shop.Run({"update", "ups", FIXTURE, "--protect-section"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.out, "Send the UPS firmware data error\n"));
    EXPECT_TRUE(Contains(result.out, "UPS firmware update failure!\n"));
}

}  // namespace

namespace {

TEST(CliFirmwareTest, CtrlCStopsAnUpdateAsAFailure) {
    UpssimProcess sim({"hid", "--delay", "100"});
    Workshop shop;
    shop.Hid(sim.FirstLine(), "TR3000", 75);
    ChildProcess update(CLI_PATH, {"update", "ups", FIXTURE, "--protect-section"}, shop.options);
    ASSERT_TRUE(update.WaitForOutput(
        [](const std::string& out) { return Contains(out, "Send the UPS firmware data OK\n"); },
        std::chrono::seconds(10)));
    update.Signal(SIGINT);
    EXPECT_EQ(update.Wait(std::chrono::seconds(10)), 1);
    EXPECT_TRUE(Contains(update.Stdout(), "UPS firmware update failure!\n"));
    EXPECT_FALSE(Contains(update.Stdout(), "Send EOF Command OK"));
}

}  // namespace
