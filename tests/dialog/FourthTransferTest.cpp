// A transfer the tool does not have, made of one profile row and one engine
// of the test's own: the file summary works out what it sends, the panel's
// "Select Firmware File" prepares its rows, and its "Update Firmware" runs
// it through the readiness check and the common frame of every transfer,
// each from the row alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "TransferPlayer.h"
#include "base/ControlIds.h"
#include "base/Crc32.h"
#include "dialog/AppText.h"
#include "firmware/FirmwareSummary.h"
#include "firmware/FirmwareTestSupport.h"
#include "protocol/HidFrameExchange.h"
#include "protocol/TransferCatalog.h"

using namespace ctl;

namespace {

using Frame = std::vector<unsigned char>;

// The card's firmware over HID in whole rows: one 24-byte frame for each
// 16-byte row, rows from 0x8100 to 0x81FF left out, the transfer ending at
// the first row from 0x9000 on; lines and states of its own.
const TransferProfile& WholeRows() {
    static const TransferProfile profile{
        .name = "card-whole-rows",
        .title = "USB card in whole rows",
        .firmware = FirmwareKind::Card,
        .link = LINK_HID,
        .rowSize = 16,
        .frame = {.size = 24, .dataBytes = 16, .endFirst = 0x18, .endSize = 24},
        .records = {.rules = {{0x8100, 0x81FF, RecordStep::Skipped, "Skip a whole row"},
                              {0x9000, 0xFFFF, RecordStep::Finished, "Stop at a whole row"}},
                    .protectSectionSendsAll = false,
                    .sentLine = "Sent a whole row"},
        .familyRecords = {},
        .honoursCancel = true,
        .checksVersion = false,
        .pauseBeforeFirstRecord = std::chrono::milliseconds(0),
        .readiness = {.command = "WROW\r",
                      .readyLine = "Ready for whole rows",
                      .notReadyLine = "Not ready for whole rows",
                      .notReadyBox = "Whole rows refused"},
        .panel = {.name = "usb",
                  .selectButton = IDC_USB_SELECT_FILE,
                  .updateButton = IDC_USB_UPDATE,
                  .progressBar = IDC_USB_PROGRESS,
                  .percentField = IDC_USB_PERCENT,
                  .startStates = {{IDC_SEND_COMMAND, false}, {IDC_CANCEL_UPDATE, true}},
                  .endStates = {{IDC_SEND_COMMAND, true}, {IDC_CANCEL_UPDATE, false}}},
        .texts = {.mapOk = "Whole rows mapped",
                  .mapError = "Whole rows not mapped",
                  .frameAccepted = "Whole row taken",
                  .firstFrameRefused = "Whole row refused",
                  .laterFrameRefused = "Whole row refused later",
                  .succeeded = {"Whole rows sent to the %s!", "Whole Rows Sent"},
                  .failed = {"Whole rows not sent!", "Whole Rows Not Sent"}}};
    return profile;
}

// Its engine: each frame answered by a CR, the device named in the closing line.
class WholeRowTransfer : public TransferEngine {
public:
    WholeRowTransfer(HidLink& link, EventSink& events, TransferControl control)
        : TransferEngine(WholeRows(), events, control), m_frames(link, events, control, Profile(), m_sent) {}

    bool SendEndFrame() override { return m_frames.SendEndFrame(); }
    ClosingReport Closing(bool succeeded) const override { return Profile().Closing(succeeded, "test card"); }

private:
    bool SendFrames(std::span<const unsigned char> record) override {
        return m_frames.SendRecord(record, [](unsigned, int answer) { return answer == '\r'; });
    }

    HidFrameExchange m_frames;
};

const TransferCatalog& Catalog() {
    static const TransferCatalog catalog({{&WholeRows(), [](const TransferParts& parts) {
                                               return std::make_unique<WholeRowTransfer>(parts.hid, parts.events,
                                                                                         parts.control);
                                           }}});
    return catalog;
}

// A frame as the device gets it: size byte, address, data count, the row, zero fill.
Frame WholeRowFrame(unsigned address) {
    Frame frame{0x18, static_cast<unsigned char>(address >> 8), static_cast<unsigned char>(address & 0xFF), 0x10};
    for (unsigned i = 0; i < 16; ++i) {
        frame.push_back(static_cast<unsigned char>((address + i) & 0xFF));  // S1Row's data
    }
    frame.resize(24, 0);
    return frame;
}

// The device: takes output reports of 36 bytes and answers every data
// frame with a CR until the end frame; the frames, the end frame included.
std::vector<Frame> PlayWholeRows(FakeHidrawRoot::Device& device) {
    std::vector<Frame> frames;
    for (int index = 0; index < 20; ++index) {
        const std::vector<unsigned char> report = device.Receive(36, std::chrono::seconds(5));
        if (report.size() < 36) {
            break;
        }
        frames.emplace_back(report.begin() + 1, report.begin() + 25);
        if (frames.back()[4] == 'E' && frames.back()[5] == 'O' && frames.back()[6] == 'F') {
            break;
        }
        device.Send(transfer_player::Report8("\r"));
    }
    return frames;
}

std::string Joined(const std::vector<Frame>& frames) {
    std::string bytes;
    for (const Frame& frame : frames) {
        bytes.append(frame.begin(), frame.end());
    }
    return bytes;
}

TEST(FourthTransferTest, OneRowAndOneEngineAreSummarisedPreparedAndSentThroughTheCommonFrame) {
    HidDialog card("TR-CARD", 129);
    card.dialog.SetTransfers(Catalog());
    const std::string file =
        card.harness.dir
            .Write("rows.s19", JoinLines({S0_LINE, S1Row(0x8000), S1Row(0x8010), S1Row(0x8100), S1Row(0x8110),
                                          S1Row(0x8200), S1Row(0x9000), S1Row(0x9010), S9_LINE}))
            .string();

    // What the summary says it sends, from the row alone.
    const FirmwareSummary summary = FirmwareSummary::Of(file, {std::nullopt, "TR-CARD", false, Catalog().Profiles()});
    ASSERT_EQ(summary.updates.size(), 1U);
    const FirmwareSummary::Update& update = summary.updates[0];
    ASSERT_EQ(update.fault, std::nullopt);
    EXPECT_EQ(update.transfer, &WholeRows());
    EXPECT_EQ(update.rowSize, 16);
    EXPECT_EQ(update.rows, 7U);  // the S0 header passed over, as for the card
    ASSERT_EQ(update.transfers.size(), 1U);  // "Update Protect Section" changes nothing here
    const FirmwareSummary::Transfer& planned = update.transfers[0];
    EXPECT_EQ(planned.rowsSent, 3U);
    EXPECT_EQ(planned.rowsSkipped, 2U);
    EXPECT_EQ(planned.rowsNotReached, 2U);
    EXPECT_EQ(planned.stopAddress, 0x9000);
    EXPECT_EQ(planned.leftOut, (std::vector<FirmwareSummary::Range>{{0x8100, 0x811F}, {0x9000, 0x901F}}));
    EXPECT_EQ(planned.frames, 3U);
    EXPECT_EQ(planned.frameBytes, 3U * 24);

    // The USB panel's "Select Firmware File" prepares the row's rows.
    ASSERT_TRUE(card.dialog.PrepareFirmware(FirmwareKind::Card, file, {false, std::nullopt}));
    const std::string bin = ReadFileBytes(card.harness.dir.Path() / "tmp.bin");
    EXPECT_EQ(bin.size(), 7U * 20);
    EXPECT_EQ(Crc32::Of(bin), update.imageCrc32);

    // Its "Update Firmware" asks the row's question and runs the engine.
    card.view.ClearEnableCalls();
    card.dialog.OnCardUpdateFirmware();
    const transfer_player::Bytes question = transfer_player::AnswerHidReadiness(*card.device, {"FLH\r"});
    EXPECT_EQ(std::string(question.begin() + 1, question.begin() + 6), "WROW\r");
    const std::vector<Frame> frames = PlayWholeRows(*card.device);
    card.dialog.JoinWorkers();

    Frame end{0x18, 0x00, 0x00, 0x03, 'E', 'O', 'F'};
    end.resize(24, 0);
    EXPECT_EQ(frames, (std::vector<Frame>{WholeRowFrame(0x8000), WholeRowFrame(0x8010), WholeRowFrame(0x8200), end}));
    EXPECT_EQ(Crc32::Of(Joined({frames.begin(), frames.end() - 1})), planned.crc32);

    const std::vector<std::string> log = card.view.Log();
    const auto ready = std::find(log.begin(), log.end(), "Ready for whole rows");
    ASSERT_NE(ready, log.end());
    EXPECT_EQ(std::vector<std::string>(ready, log.end()),
              (std::vector<std::string>{"Ready for whole rows", LOG_SEPARATOR, "Whole rows mapped", "Whole row taken",
                                        "Sent a whole row", "Whole row taken", "Sent a whole row", "Skip a whole row",
                                        "Skip a whole row", "Whole row taken", "Sent a whole row",
                                        "Stop at a whole row", "Send EOF Command OK", "Update finished 100 %!",
                                        "Whole rows sent to the test card!", LOG_SEPARATOR}));
    EXPECT_EQ(card.view.Boxes().back().text, "Whole Rows Sent");
    // Seven records of 20 bytes: a step each up to the one that ends the transfer.
    EXPECT_EQ(card.view.ProgressPositions(IDC_USB_PROGRESS), (std::vector<int>{0, 14, 28, 42, 57, 71, 85, 100, 0}));
    std::vector<std::pair<int, bool>> calls;
    for (const RecordingView::EnableCall& call : card.view.EnableCalls()) {
        calls.emplace_back(call.id, call.enable);
    }
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{IDC_USB_UPDATE, false},
                                                        {IDC_USB_SELECT_FILE, false},
                                                        {IDC_SEND_COMMAND, false},
                                                        {IDC_CANCEL_UPDATE, true},
                                                        {IDC_SEND_COMMAND, true},
                                                        {IDC_CANCEL_UPDATE, false}}));
    EXPECT_TRUE(card.dialog.LastTransfer().succeeded);
    EXPECT_EQ(card.dialog.LastTransfer().framesSent, 3U);
    EXPECT_EQ(card.dialog.LastTransfer().sentCrc32, planned.crc32);
}

}  // namespace
