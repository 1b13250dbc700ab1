/*
 * Tests the firmware update over the serial line, from the dialog's handler down to the bytes on
 * the pseudo-terminal. The usual course is to write tmp.bin, start the update and answer its
 * readiness question through Update, play the device with PlaySerial on the test's thread, and
 * join the dialog's workers. The log, boxes and final line speed are read after the join, because
 * the transfer runs on a worker and may still be changing them before it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "TransferPlayer.h"
#include "dialog/AppText.h"
#include "dialog/ControlIds.h"

using namespace ctl;
using namespace transfer_player;

namespace {

const auto Echo = [](int, const std::string& data) { return std::optional<std::string>(data); };

struct SerialUpdate : public ::testing::Test {
    SerialUpdate() { serial.view.SetCheck(IDC_PROTECT_SECTION, false); }

    void WriteImage(const std::vector<std::pair<unsigned, Bytes>>& records) {
        std::vector<Bytes> image;
        for (const auto& [address, data] : records) {
            image.push_back(Record(address, data));
        }
        const Bytes bytes = Image(image);
        // The temporary stream closes at the end of this statement, so the image is written out in
        // full before the update starts.
        std::ofstream(serial.harness.dir.Path() / "tmp.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Answers "ICP" with these bytes and presses "Update Firmware".
    void Update(const std::string& readyReply = "FLH") {
        serial.dialog.OnUpsUpdateFirmware();
        // ASSERT_EQ leaves just this helper when it fails; the calling test goes on.
        ASSERT_EQ(AnswerSerialReadiness(serial.pty, readyReply), "ICP\r");
    }
    long Count(const std::string& line) {
        const auto log = serial.view.Log();
        return std::count(log.begin(), log.end(), line);
    }

    SerialDialog serial;
};

// Builds the frame a data record is expected to become. 0x84 is 132, the 4 header bytes plus 128
// of data, and 0x80 is the data length, so the header is right for 128 data bytes and no other
// count.
std::string Frame(unsigned address, const Bytes& data) {
    std::string frame{'\x84', static_cast<char>(address >> 8), static_cast<char>(address & 0xFF), '\x80'};
    return frame + std::string(data.begin(), data.end());
}

TEST_F(SerialUpdate, SendsEchoedFramesAtNineThousandSixHundredBaudAndSkipsTheProtectedRange) {
    const Bytes low = Counting(1, 128), protectedRow = Counting(2, 128), high = Counting(3, 128);
    // The record to be skipped stands between two that are sent, which shows that skipping goes on
    // with the next record instead of ending the transfer.
    WriteImage({{0x8000, low}, {0xFB00, protectedRow}, {0x8080, high}});
    EXPECT_EQ(serial.LineSpeed(), 2400);
    Update();
    // The callback runs before the echo goes back, so it sees the line speed while the transfer is
    // still under way.
    std::vector<std::string> frames = PlaySerial(serial.pty, [this](int, const std::string& data) {
        EXPECT_EQ(serial.LineSpeed(), 9600);
        return std::optional<std::string>(data);
    });
    serial.dialog.JoinWorkers();
    // The literal is split before EOF because E is a hex digit and would be read as part of the
    // \x03 escape. The length 7 is given because the text holds zero bytes.
    EXPECT_EQ(frames, (std::vector<std::string>{Frame(0x8000, low), Frame(0x8080, high),
                                                std::string("\x07\x00\x00\x03""EOF", 7)}));
    EXPECT_EQ(Count("Skip a row data block"), 1);
    EXPECT_EQ(Count("Send a row data block"), 2);
    EXPECT_EQ(Count("UPS firmware update successful!"), 1);
    EXPECT_EQ(serial.LineSpeed(), 2400);
    // The handler's closing line comes as soon as the thread has started.
    const std::vector<std::string> log = serial.view.Log();
    const auto completed = std::find(log.begin(), log.end(), "UPS firmware update completed");
    EXPECT_LT(std::find(log.begin(), log.end(), "UPS ready for firmware update"), completed);
    EXPECT_LT(completed, std::find(log.begin(), log.end(), "Send the UPS firmware data OK"));
}

TEST_F(SerialUpdate, ProtectSectionSendsEveryRecord) {
    WriteImage({{0xFB00, Counting(2, 128)}, {0xFF80, Counting(3, 128)}});
    serial.view.SetCheck(IDC_PROTECT_SECTION, true);
    Update();
    // Two data frames and the end frame: with the box checked, the record at 0xFB00 is sent as
    // well.
    EXPECT_EQ(PlaySerial(serial.pty, Echo).size(), 3U);
    serial.dialog.JoinWorkers();
    EXPECT_EQ(Count("UPS firmware update successful!"), 1);
}

TEST_F(SerialUpdate, EchoComparedOnlyUpToTheFirstZeroByte) {
    Bytes data = Counting(1, 128);
    // Leaves the five bytes 1 to 5 in front of the zero; the byte changed below, at index 100,
    // lies well behind it.
    data[5] = 0;
    WriteImage({{0x8000, data}});
    Update();
    PlaySerial(serial.pty, [](int, const std::string& sent) {
        std::string echo = sent;
        echo[100] = 'X';  // after the zero byte: not compared
        return std::optional<std::string>(echo);
    });
    serial.dialog.JoinWorkers();
    EXPECT_EQ(Count("UPS firmware update successful!"), 1);
}

TEST_F(SerialUpdate, WrongEchoFailsAndPutsThePortBackToTwoThousandFourHundred) {
    WriteImage({{0x8000, Counting(1, 128)}, {0x8080, Counting(2, 128)}});
    Update();
    const auto wrong = [](int, const std::string& data) { return std::optional<std::string>("X" + data.substr(1)); };
    // The limit of one frame stops the play after the wrong echo, so that anything sent later
    // stays unread for the last check of this test.
    EXPECT_EQ(PlaySerial(serial.pty, wrong, 1).size(), 1U);
    serial.dialog.JoinWorkers();
    EXPECT_EQ(Count("Send the UPS firmware data Err"), 1);
    EXPECT_EQ(Count("UPS firmware update failure!"), 1);
    EXPECT_EQ(serial.view.Boxes().back().text, "Firmware Update Failure");
    EXPECT_EQ(serial.LineSpeed(), 2400);
    // Neither the second record nor an end frame may follow a wrong echo.
    EXPECT_TRUE(serial.pty.Receive(1, std::chrono::milliseconds(50)).empty());
}

TEST_F(SerialUpdate, CancelEndsTheTransferAtTheNextRecord) {
    WriteImage({{0x8000, Counting(1, 128)}, {0x8080, Counting(2, 128)}});
    Update();
    // The cancel is made before the echo goes out, while the first record is still unanswered. The
    // echo itself is right, so the cancel is the one reason for the failure.
    PlaySerial(
        serial.pty,
        [this](int, const std::string& data) {
            serial.dialog.OnCancelUpdate();
            return std::optional<std::string>(data);
        },
        1);
    serial.dialog.JoinWorkers();
    EXPECT_EQ(Count("***User cancel firmware update!!!"), 1);
    EXPECT_EQ(Count("UPS firmware update failure!"), 1);
    EXPECT_EQ(serial.LineSpeed(), 2400);
}

// No tmp.bin is written, so the readiness exchange succeeds and the load after it fails. Unlike a
// wrong echo or a cancel, this path logs no failure line and does not put the speed back.
TEST_F(SerialUpdate, ImageThatCannotBeLoadedLeavesThePortAtNineThousandSixHundred) {
    Update();
    serial.dialog.JoinWorkers();
    EXPECT_EQ(Count("Map bin file Error"), 1);
    EXPECT_EQ(Count("UPS firmware update failure!"), 0);
    EXPECT_EQ(serial.LineSpeed(), 9600);
}

// A reply to the readiness question and the log lines that must come last, in order. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct NotReadyCase {
    const char* name;
    std::string reply;
    std::vector<std::string> lines;
};

class SerialReadiness : public SerialUpdate, public ::testing::WithParamInterface<NotReadyCase> {};

TEST_P(SerialReadiness, FailsWithAnErrorBox) {
    Update(GetParam().reply);
    serial.dialog.JoinWorkers();
    const auto log = serial.view.Log();
    // Compares as many lines from the log's end as the case lists, so earlier lines do not matter.
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(GetParam().lines.size()), log.end()),
              GetParam().lines);
    ASSERT_EQ(serial.view.Boxes().size(), 2U);  // the open box, then this one
    EXPECT_EQ(serial.view.Boxes().back().text, "Firmware update check ready error");
    EXPECT_EQ(serial.view.Boxes().back().caption, "ERROR");
}

// Silence adds the line about the cable in front of the two lines that both cases share.
INSTANTIATE_TEST_SUITE_P(
    Replies, SerialReadiness,
    ::testing::Values(NotReadyCase{"Silent",
                                   "",
                                   {"Can't communicate with UPS, please check the RS232 cable connection.",
                                    "UPS no ready for firmware update", "UPS firmware update fault"}},
                      NotReadyCase{"WrongBytes", "NAK", {"UPS no ready for firmware update", "UPS firmware update fault"}}),
    [](const ::testing::TestParamInfo<NotReadyCase>& info) { return info.param.name; });

}  // namespace
