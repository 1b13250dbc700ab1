/*
 * Runs the tool's prepare, update and inspect commands as real processes against a simulated
 * device, and compares what the tool prints and writes with what the simulator logged. Where a
 * device takes part, the simulator starts first, because the workshop needs its first output line
 * to tell the tool where the device is. The tool leaves tmp.bin in the workshop's folder, and the
 * expected frames are rebuilt from that file, so the image and the transfer check each other.
 * Frame and speed logs are read only after sim.Stop(). Exit code 0 means done, 1 refused, failed
 * or stopped, and 3 that no device was there.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "NamedCases.h"
#include "base/Crc32.h"

namespace {

using named_cases::PrintTo;

using namespace cli_test;

// One row drives both sides of a test: serial and panel pick the simulated device, and the same
// values with model pick the arguments of the run without a device.
struct PrepareCase {
    const char* name;
    bool serial;
    std::string model;
    std::string panel;
    // Bytes in one record of tmp.bin. The image must be a whole number of such records, and its
    // first byte must hold this same number.
    std::size_t recordSize;
};

class CliPrepareTest : public ::testing::TestWithParam<PrepareCase> {};

// Prepares the same fixture twice, once with a simulated device present and once with --for and
// --model in its place, and requires byte-identical tmp.bin and tmp.txt from both.
TEST_P(CliPrepareTest, WritesTheImageForTheDeviceAndTheSameWithoutIt) {
    const PrepareCase& c = GetParam();
    // The simulator takes the product id as text and the workshop takes it as a number; both
    // choose 129 for the usb panel and 75 otherwise, and the two choices have to be changed
    // together.
    UpssimProcess sim(c.serial ? std::vector<std::string>{"serial"}
                               : std::vector<std::string>{"hid", "--pid", c.panel == "usb" ? "129" : "75"});
    CliWorkshop shop;
    if (c.serial) {
        shop.Serial(sim.FirstLine(), c.model);
    } else {
        shop.Hid(sim.FirstLine(), c.model, c.panel == "usb" ? 129 : 75);
    }
    const RunResult result = shop.Run({"prepare", c.panel, FIXTURE});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(Contains(result.out, "Write to tmp.bin file OK\n"));
    const std::string image = shop.File("tmp.bin");
    // An empty image would pass the next check, since 0 % recordSize is 0, so the test has to stop
    // here.
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.size() % c.recordSize, 0U);
    // The cast matters for the serial row: where char is signed, a byte of 132 would read as -124
    // and never equal the record size.
    EXPECT_EQ(static_cast<unsigned char>(image[0]), c.recordSize);
    EXPECT_TRUE(std::filesystem::exists(shop.dir.Path() / "tmp.txt"));

    // --for: the same files, no device asked for, nothing opened.
    CliWorkshop offline;
    // The hidraw root points at a folder with nothing in it, so a run that looked for a HID device
    // there in spite of --for would find none.
    TempDir emptyRoot;
    offline.options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", emptyRoot.Path().string()}};
    const RunResult prepared =
        offline.Run({"prepare", c.panel, FIXTURE, "--for", c.serial ? "serial" : "hid", "--model", c.model});
    EXPECT_EQ(prepared.exitCode, 0) << prepared.out << prepared.err;
    // Opening a device prints a line with "Open" in it, so its absence shows that the run worked
    // from the arguments alone.
    EXPECT_FALSE(Contains(prepared.out, "Open")) << prepared.out;
    EXPECT_EQ(offline.File("tmp.bin"), image);
    EXPECT_EQ(offline.File("tmp.txt"), shop.File("tmp.txt"));
}

// The record size does not follow from the model alone: TR3000 gives 20 bytes over HID and 132
// over serial, while the card gives 36.
INSTANTIATE_TEST_SUITE_P(Devices, CliPrepareTest,
                         ::testing::Values(PrepareCase{"HidTr", false, "TR3000", "ups", 20},
                                           PrepareCase{"HidTq", false, "TQ1000", "ups", 20},
                                           PrepareCase{"Card", false, "TR-CARD", "usb", 36},
                                           PrepareCase{"Serial", true, "TR3000", "ups", 132}),
                         named_cases::ByName());

// Without --for and without a device the image is still written, so exit code 3 does not mean that
// tmp.bin is absent. A script has to tell it from 1, the code for a failed preparation.
TEST(CliFirmwareTest, PrepareWithoutADeviceWritesTheFilesAndExitsWithThree) {
    CliWorkshop shop;
    TempDir emptyRoot;
    shop.options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", emptyRoot.Path().string()}};
    const RunResult result = shop.Run({"prepare", "ups", FIXTURE});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(shop.File("tmp.bin").empty());
}

// Naming the connection with --for is not enough: the model must belong to a known family too. The
// message goes to standard output, not to standard error.
TEST(CliFirmwareTest, PrepareForAModelOfNoFamilyFails) {
    CliWorkshop shop;
    const RunResult result = shop.Run({"prepare", "ups", FIXTURE, "--for", "hid", "--model", "XY9"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.out, "Don't Support This Type UPS!\n"));
}

TEST(CliFirmwareTest, UpdatesAHidUpsFrameForFrame) {
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    UpssimProcess sim({"hid", "--frame-log", frameLog});
    CliWorkshop shop;
    shop.Hid(sim.FirstLine());
    const RunResult result = shop.Run({"update", "ups", FIXTURE, "--protect-section"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(Contains(result.out, "UPS firmware update successful!\n"));
    EXPECT_TRUE(Contains(result.err, "Brevantolemory: BE CAREFUL!"));
    EXPECT_TRUE(Contains(result.err, "Brevantolemory: Firmware Update Successful\n"));
    sim.Stop();  // the simulator has recorded every frame it was sent
    // Exact equality covers order, count and content: a repeated, missing or extra frame fails as
    // surely as a wrong byte. 20 is the record size of the HID rows of the ups panel above.
    EXPECT_EQ(ReadFileBytes(frameLog), HidFrames(shop.File("tmp.bin"), 20, 2) + UPS_END_FRAME);
}

// A production record proves which image went to which unit: the result
// names the CRC-32 of the data frames the unit got, the same that inspect
// works out for the file.
TEST(CliFirmwareTest, TheUpdatesResultNamesTheCrcOfWhatWasSent) {
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    UpssimProcess sim({"hid", "--frame-log", frameLog});
    CliWorkshop shop;
    shop.Hid(sim.FirstLine());
    const RunResult text = shop.Run({"update", "ups", FIXTURE, "--protect-section"});
    ASSERT_EQ(text.exitCode, 0) << text.out << text.err;
    // The end frame is left out on purpose, because the count and the CRC cover data frames only.
    // Each frame has 16 bytes, so 1600 bytes would be reported as 100 data frames.
    const std::string frames = HidFrames(shop.File("tmp.bin"), 20, 2);
    const std::string crc = Crc32::Text(Crc32::Of(frames));
    EXPECT_TRUE(Contains(text.err, "brevantolemory-cli: sent " + std::to_string(frames.size() / 16) +
                                       " data frames, CRC-32 " + crc + "\n"))
        << text.err;

    // The second update sends the same file to the same device, so the count and CRC worked out
    // for the first run hold here as well.
    const RunResult json = shop.Run({"update", "ups", FIXTURE, "--protect-section", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.out << json.err;
    const auto results = Events(JsonLines(json.out), "result");
    // Exactly one result event is allowed, and the check must stop the test, since results[0] is
    // read next.
    ASSERT_EQ(results.size(), 1u) << json.out;
    EXPECT_EQ(results[0]["sent_crc32"], crc);
    EXPECT_EQ(results[0]["frames_sent"], frames.size() / 16);

    // The connection and model come from the arguments here, so the CRC is worked out from the
    // file and not from a transfer.
    const RunResult inspect = shop.Run({"inspect", FIXTURE, "--for", "hid", "--model", "TR3000"});
    EXPECT_TRUE(Contains(inspect.out, "CRC-32 " + crc)) << inspect.out;
}

// One record of the file was damaged on its way: the device is not touched
// unless the user says the file is good all the same.
TEST(CliFirmwareTest, ABadChecksumIsRefusedUnlessIgnored) {
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    UpssimProcess sim({"hid", "--frame-log", frameLog});
    CliWorkshop shop;
    shop.Hid(sim.FirstLine());
    std::string file = ReadFileBytes(FIXTURE);
    const std::size_t third = file.find("S113F9F0");
    ASSERT_NE(third, std::string::npos);
    // Lines end with CR LF, so one step back from the newline is the CR and two steps back is the
    // last digit. Flipping the lowest bit turns 'B' (0x42) into 'C' (0x43): the record claims 0x8C
    // while its bytes still add up to 0x8B.
    file[file.find('\n', third) - 2] ^= 0x01;  // the checksum's last digit
    logs.Write("damaged.s19", file);
    const std::filesystem::path damaged = logs.Path() / "damaged.s19";

    const RunResult refused = shop.Run({"update", "ups", damaged.string(), "--protect-section"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_TRUE(Contains(refused.out, "Bad S19 record, line 3: checksum 0x8C, but the record adds up to 0x8B\n"))
        << refused.out;
    EXPECT_TRUE(Contains(refused.out, "Build S19 block list error\n"));
    EXPECT_TRUE(Contains(refused.err, "brevantolemory-cli: Bad S19 record, line 3")) << refused.err;
    // This must be checked before the run with --ignore-checksums, which writes tmp.bin into the
    // same folder.
    EXPECT_FALSE(std::filesystem::exists(shop.dir.Path() / "tmp.bin"));
    EXPECT_EQ(shop.Run({"prepare", "ups", damaged.string()}).exitCode, 1);

    // The override lifts the refusal but not the report: the bad line is still named on standard
    // output.
    const RunResult ignored = shop.Run({"update", "ups", damaged.string(), "--protect-section", "--ignore-checksums"});
    EXPECT_EQ(ignored.exitCode, 0) << ignored.out << ignored.err;
    EXPECT_TRUE(Contains(ignored.out, "Bad S19 record, line 3"));
    EXPECT_TRUE(Contains(ignored.out, "UPS firmware update successful!\n"));
    sim.Stop();
    // No frame reached the device before the override; then the whole image.
    EXPECT_EQ(ReadFileBytes(frameLog), HidFrames(shop.File("tmp.bin"), 20, 2) + UPS_END_FRAME);
}

// Blanks, a tab or NULs after a record's checksum are what a damaged or
// hand-edited file has: a bad line with its reason, the device untouched,
// unless the user takes the file as it is.
TEST(CliFirmwareTest, CharactersAfterAChecksumAreABadLine) {
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    UpssimProcess sim({"hid", "--frame-log", frameLog});
    std::string file = ReadFileBytes(FIXTURE);
    const std::size_t third = file.find("S113F9F0");
    ASSERT_NE(third, std::string::npos);
    std::size_t end = file.find('\n', third);
    // Steps back over the CR, so that the extra characters land between the checksum and the line
    // ending and not inside the ending.
    end -= file[end - 1] == '\r' ? 1 : 0;  // the fixture's lines end with CR LF
    // The explicit length of 3 keeps the NUL; built from the literal alone, the string would end
    // before it.
    file.insert(end, std::string(" \t\0", 3));
    const std::filesystem::path damaged = logs.Write("trailing.s19", file);

    CliWorkshop shop;
    shop.Hid(sim.FirstLine());
    const RunResult refused = shop.Run({"update", "ups", damaged.string(), "--protect-section"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    // The space is shown as it is, while the tab and the NUL appear as \x09 and \x00, so the
    // message stays printable and is not cut short at the NUL.
    const std::string reason = "Bad S19 record, line 3: \" \\x09\\x00\" after the checksum: a record ends with its checksum";
    EXPECT_TRUE(Contains(refused.out, reason + "\n")) << refused.out;
    EXPECT_TRUE(Contains(refused.err, "brevantolemory-cli: " + reason)) << refused.err;
    EXPECT_FALSE(Contains(refused.out, "successful"));
    EXPECT_FALSE(std::filesystem::exists(shop.dir.Path() / "tmp.bin"));

    // Taken as it is, it makes the image the whole file makes.
    CliWorkshop clean;
    ASSERT_EQ(clean.Run({"prepare", "ups", FIXTURE, "--for", "hid", "--model", "TR3000"}).exitCode, 0);
    // This run is a prepare with --for, not an update, so that the frame log must still be empty
    // at the end of the test.
    const RunResult taken =
        shop.Run({"prepare", "ups", damaged.string(), "--for", "hid", "--model", "TR3000", "--ignore-checksums"});
    EXPECT_EQ(taken.exitCode, 0) << taken.err;
    EXPECT_EQ(shop.File("tmp.bin"), clean.File("tmp.bin"));
    sim.Stop();
    EXPECT_EQ(ReadFileBytes(frameLog), "") << "a frame reached the device";
}

TEST(CliFirmwareTest, UpdatesTheCardAndNamesItsCpu) {
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    UpssimProcess sim({"hid", "--pid", "129", "--frame-log", frameLog});
    CliWorkshop shop;
    shop.Hid(sim.FirstLine(), "TR-CARD", 129);
    const RunResult result = shop.Run({"update", "usb", CARD_FIXTURE});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(Contains(result.out, "USB firmware update for JB8 CPU successful!\n"));
    // The literal is split because E is a hex digit: in one piece, \x03 would swallow it. The
    // length of 7 keeps the zero bytes inside the header, and nine more zeros fill the frame to 16
    // bytes.
    const std::string endFrame = std::string("\x07\x00\x00\x03""EOF", 7) + std::string(9, '\0');
    sim.Stop();  // the simulator has recorded every frame it was sent
    // The card's image has records of 36 bytes, unlike the 20 of a HID UPS, so the frames are cut
    // with other arguments.
    EXPECT_EQ(ReadFileBytes(frameLog), HidFrames(shop.File("tmp.bin"), 36, 4) + endFrame);
}

// The log shows the line speed over the whole update: the ICP command goes out at 2400 baud, the
// end of the transfer comes at 9600, and the line is left at 2400 again, ready for ordinary
// commands.
TEST(CliFirmwareTest, UpdatesASerialUpsAtNineThousandSixHundredBaud) {
    TempDir logs;
    const std::string speedLog = (logs.Path() / "speeds").string();
    UpssimProcess sim({"serial", "--speed-log", speedLog});
    CliWorkshop shop;
    shop.Serial(sim.FirstLine());
    const RunResult result = shop.Run({"update", "ups", FIXTURE});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(Contains(result.out, "UPS firmware update successful!\n"));
    sim.Stop();
    const std::string speeds = ReadFileBytes(speedLog);
    // rfind with position 0 can match only at the start, so this asks for the first entry and not
    // for one somewhere in the log.
    EXPECT_EQ(speeds.rfind("2400 command ICP\n", 0), 0U) << speeds;
    EXPECT_TRUE(Contains(speeds, "9600 end\n")) << speeds;
    // "2400 line" and its newline are 10 characters. The size is tested first because size() - 10
    // would wrap around on a shorter log and make substr throw.
    EXPECT_TRUE(speeds.size() >= 10 && speeds.substr(speeds.size() - 10) == "2400 line\n") << speeds;
}

// The simulator refuses one frame of the transfer. The tool must report the failed step and the
// failed update on standard output, give a reason on standard error, and not end with 0.
TEST(CliFirmwareTest, FailedTransferExitsWithOne) {
    UpssimProcess sim({"hid", "--nak-frame", "2"});
    CliWorkshop shop;
    shop.Hid(sim.FirstLine());
    const RunResult result = shop.Run({"update", "ups", FIXTURE, "--protect-section"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.out, "Send the UPS firmware data error\n"));
    EXPECT_TRUE(Contains(result.out, "UPS firmware update failure!\n"));
    EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: ")) << result.err;
}

TEST(CliFirmwareTest, CtrlCStopsAnUpdateAsAFailure) {
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    UpssimProcess sim({"hid", "--delay", "100", "--frame-log", frameLog});
    CliWorkshop shop;
    shop.Hid(sim.FirstLine());
    ChildProcess update(CLI_PATH, {"update", "ups", FIXTURE, "--protect-section"}, shop.options);
    // Waiting for the first confirmed data puts the signal inside the transfer; sent earlier, it
    // could stop the run during preparation and test something else. The simulator's delay keeps
    // the transfer from finishing first.
    ASSERT_TRUE(update.WaitForOutput(
        [](const std::string& out) { return Contains(out, "Send the UPS firmware data OK\n"); },
        std::chrono::seconds(10)));
    update.Signal(SIGINT);
    EXPECT_EQ(update.Wait(std::chrono::seconds(10)), 1);
    EXPECT_TRUE(Contains(update.Stdout(), "UPS firmware update failure!\n"));
    EXPECT_FALSE(Contains(update.Stdout(), "Send EOF Command OK"));
    sim.Stop();
    // Some data frames have rightly arrived by now, so the log is not empty. What must be missing
    // is the end frame, which closes a complete transfer.
    EXPECT_FALSE(Contains(ReadFileBytes(frameLog), UPS_END_FRAME));
}

// Ctrl-C while the device is still being asked whether it is ready: the
// update ends as a failure and not one data frame goes out.
TEST(CliFirmwareTest, CtrlCDuringTheReadinessCheckSendsNoFrame) {
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    const std::string record = (logs.Path() / "received").string();
    // The long delay holds back the answer to the readiness question, which leaves time to send
    // the signal while the tool is still waiting.
    UpssimProcess sim({"hid", "--delay", "3000", "--frame-log", frameLog, "--record", record});
    CliWorkshop shop;
    shop.Hid(sim.FirstLine());
    ChildProcess update(CLI_PATH, {"update", "ups", FIXTURE, "--protect-section"}, shop.options);
    // The simulator has the question once the tool has written it.
    ASSERT_TRUE(WaitForFile(
        record, [](const std::string& received) { return Contains(received, "DFU\r"); }, std::chrono::seconds(10)));
    // Taken before the signal is sent, so the measured time covers the whole stop. The 10 seconds
    // given to Wait only keep a hung tool from blocking the test; the limit that counts is 2
    // seconds.
    const auto signalled = std::chrono::steady_clock::now();
    update.Signal(SIGINT);
    EXPECT_EQ(update.Wait(std::chrono::seconds(10)), 1) << update.Stdout() << update.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(2));
    EXPECT_FALSE(Contains(update.Stdout(), "successful"));
    sim.Stop();
    // Stricter than the check after a stop in mid-transfer: here the log must be empty, because
    // the device never said it was ready.
    EXPECT_EQ(ReadFileBytes(frameLog), "");
}

}  // namespace
