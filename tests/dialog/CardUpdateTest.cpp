#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "TransferPlayer.h"
#include "base/ControlIds.h"

using namespace ctl;
using namespace transfer_player;

namespace {

struct CardUpdate : public ::testing::Test {
    // Opens the card (PID 129) and starts an update of these 32-byte records.
    void Start(const std::vector<unsigned>& addresses) {
        card = std::make_unique<HidDialog>("TR-CARD", 129);
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            // Record i counts up from i * 32, so data taken from the wrong record shows. The start
            // value wraps to 0 at the ninth record.
            records.emplace_back(addresses[i], Counting(static_cast<unsigned char>(i * 32), 32));
        }
        std::vector<Bytes> image;
        for (const auto& [address, data] : records) {
            image.push_back(Record(address, data));
        }
        // The image has to be written before the update is started.
        card->harness.WriteImage(Image(image));
        card->dialog.OnCardUpdateFirmware();
        ASSERT_EQ(AnswerHidReadiness(*card->device, {"FLH\r"})[1], 'U');  // the "UDFU" report
    }
    // The frames a card should receive for the records of these indexes.
    std::vector<Bytes> Frames(const std::vector<std::size_t>& indexes) {
        // A 32-byte record becomes four frames at offsets 0, 8, 16 and 24, and one end frame
        // closes the list: two records give nine frames. A test leaves out the index of a record
        // it expects to be skipped.
        std::vector<Bytes> frames;
        for (std::size_t index : indexes) {
            const auto& [address, data] = records[index];
            for (unsigned k = 0; k < 4; ++k) {
                frames.push_back(HidFrame(address + 8 * k, data.data() + 8 * k));
            }
        }
        frames.push_back(HidEndFrame(0x07));
        return frames;
    }
    long Count(const std::string& line) { return card->view.Count(line); }

    std::unique_ptr<HidDialog> card;
    std::vector<std::pair<unsigned, Bytes>> records;
};

TEST_F(CardUpdate, FirstRecordAtDc80AnsweredIsAJb8) {
    Start({0xDC80, 0xE000});
    EXPECT_EQ(PlayHid(*card->device, Acknowledge), Frames({0, 1}));
    card->dialog.JoinWorkers();
    // Two records of four frames give 8, so the end frame is not counted here. Progress moves once
    // per record, by 50, and then returns to 0.
    EXPECT_EQ(Count("Send the USB firmware data OK"), 8);
    EXPECT_EQ(Count("Send a USB row data block(32bytes)"), 2);
    EXPECT_EQ(Count("USB firmware update for JB8 CPU successful!"), 1);
    EXPECT_EQ(card->view.Boxes().back().text, "USB Firmware Update For JB8 CPU Successful");
    EXPECT_EQ(card->view.ProgressPositions(IDC_USB_PROGRESS), (std::vector<int>{0, 50, 100, 0}));
}

TEST_F(CardUpdate, SilentOnAFirstRecordAtDc80IsAJb1) {
    Start({0xDC80, 0xE000});
    const auto silentOnFirstRecord = [](int index, const Bytes&) {
        // Frames 0 to 3 are the first record. Answers begin with frame 4, the first of the second
        // record.
        return index < 4 ? std::nullopt : std::optional<std::string>("\r");
    };
    EXPECT_EQ(PlayHid(*card->device, silentOnFirstRecord), Frames({0, 1}));
    card->dialog.JoinWorkers();
    // The four unanswered frames are still logged as sent, so the count equals that of a fully
    // answered run.
    EXPECT_EQ(Count("Send the USB firmware data OK"), 8);
    EXPECT_EQ(Count("USB firmware update for JB1 CPU successful!"), 1);
}

TEST_F(CardUpdate, SilentOnAnyOtherFirstRecordFails) {
    Start({0xE000, 0xE020});
    // Silence is accepted for a first record at 0xDC80 but not at 0xE000. One unanswered frame
    // ends the update, and the empty queue below shows that no end frame follows.
    EXPECT_EQ(PlayHid(*card->device, [](int, const Bytes&) { return std::nullopt; }, 1).size(), 1U);
    card->dialog.JoinWorkers();
    EXPECT_EQ(Count("Send the USB firmware data Err"), 1);
    EXPECT_EQ(Count("USB firmware update failure!"), 1);
    EXPECT_EQ(card->view.Boxes().back().text, "USB Firmware Update Failure");
    EXPECT_TRUE(card->device->Pending().empty());
}

TEST_F(CardUpdate, WrongAnswerToALaterFrameOfARecordFails) {
    Start({0xE000});
    // The third frame gets "E" where a CR is expected. The log then says "error", while silence
    // gives "Err".
    const auto wrongThird = [](int index, const Bytes&) { return std::optional<std::string>(index == 2 ? "E" : "\r"); };
    EXPECT_EQ(PlayHid(*card->device, wrongThird, 3).size(), 3U);
    card->dialog.JoinWorkers();
    EXPECT_EQ(Count("Send the USB firmware data error"), 1);
    EXPECT_EQ(Count("USB firmware update failure!"), 1);
}

TEST_F(CardUpdate, SkippedFirstRecordAlwaysEndsAsJb1AndHighRecordsAreNeverSent) {
    Start({0x0040, 0x12F0, 0xF800, 0xFFE0});
    // Record 1 alone is sent, as four frames and the end frame. All are acknowledged, yet the
    // result is JB1 because record 0 was skipped. Skipped records move the progress too, by 25
    // each.
    EXPECT_EQ(PlayHid(*card->device, Acknowledge), Frames({1}));
    card->dialog.JoinWorkers();
    EXPECT_EQ(Count("Skip a USB row data block"), 3);
    EXPECT_EQ(Count("USB firmware update for JB1 CPU successful!"), 1);
    EXPECT_EQ(card->view.ProgressPositions(IDC_USB_PROGRESS), (std::vector<int>{0, 25, 50, 75, 100, 0}));
}

TEST_F(CardUpdate, FramesOfARecordCarryIntoTheHighByte) {
    Start({0x12F0});
    const std::vector<Bytes> frames = PlayHid(*card->device, Acknowledge);
    card->dialog.JoinWorkers();
    ASSERT_EQ(frames.size(), 5U);
    std::vector<unsigned> addresses;
    for (std::size_t k = 0; k < 4; ++k) {
        // Bytes 1 and 2 hold the address, high byte first. 0x12F8 + 8 is 0x1300, so 12 F8 is
        // followed by 13 00; adding to the low byte alone would give 12 00.
        addresses.push_back(frames[k][1] * 256U + frames[k][2]);
    }
    EXPECT_EQ(addresses, (std::vector<unsigned>{0x12F0, 0x12F8, 0x1300, 0x1308}));
}

TEST_F(CardUpdate, ClosingStopsTheCardTransferToo) {
    Start({0xE000, 0xE020, 0xE040});
    ASSERT_EQ(PlayHid(*card->device, Acknowledge, 2).size(), 2U);
    // Two of the twelve data frames have been answered. The log is read without JoinWorkers, so
    // the failure must be logged by the time the close returns.
    EXPECT_TRUE(card->dialog.OnSysCommand(SC_CLOSE));
    EXPECT_EQ(Count("USB firmware update failure!"), 1);
    EXPECT_EQ(Count("Send EOF Command OK"), 0);
}

TEST_F(CardUpdate, CardNotReadyShowsItsOwnBox) {
    // Start is not used here: no image is written and the readiness check is answered with NAK, so
    // the update ends before a transfer.
    card = std::make_unique<HidDialog>("TR-CARD", 129);
    card->dialog.OnCardUpdateFirmware();
    AnswerHidReadiness(*card->device, {"NAK\r"});
    card->dialog.JoinWorkers();
    EXPECT_EQ(card->view.Log().back(), "USB no ready for firmware update");
    EXPECT_EQ(card->view.Boxes().back().text, "USB Firmware update check ready error");
}

}  // namespace
