// What a file holds and what each update would send of it, against what the
// preparation writes and the transfers send.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "FirmwareTestSupport.h"
#include "base/Crc32.h"
#include "base/StopFlag.h"
#include "devsim/ScriptedHidLink.h"
#include "devsim/ScriptedSerialLink.h"
#include "firmware/FirmwareSummary.h"
#include "link/CHidDevice.h"
#include "protocol/AnswerPace.h"
#include "protocol/TransferCatalog.h"
#include "protocol/TransferRun.h"

namespace {

using Range = FirmwareSummary::Range;

class Lines : public EventSink {
public:
    void Post(Event event) override {
        if (event.Type() == Event::Kind::Line) {
            texts.push_back(event.Text());
        }
    }
    std::size_t Count(const std::string& text) const {
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
    }
    std::vector<std::string> texts;
};

// What a transfer engine sent of an image to a device that takes every frame.
struct Sent {
    std::string frames;  // the data frames as written, in order
    std::size_t skipped = 0;
    bool stopped = false;  // ended at a protected row
};

Sent Transfer(const TransferProfile& transfer, const std::string& model, bool protect, const std::string& image) {
    Lines lines;
    StopFlag abort;
    std::atomic<int> cancel{0};
    std::atomic<int> protectSection{protect ? 1 : 0};
    const TransferControl control{abort, cancel, protectSection};
    // Output reports of exactly one frame: report ID and 16 bytes.
    devsim::ScriptedHidLink hid(9, 17);
    hid.AcknowledgeWrites();
    devsim::ScriptedSerialLink serial;
    serial.EchoFrames();
    const std::unique_ptr<TransferEngine> engine =
        TransferCatalog::BuiltIn().Make(transfer, TransferParts{hid, serial, lines, control, model, 1});
    TransferRun run(*engine, lines, control, [](int) {});
    const std::vector<unsigned char> bytes(image.begin(), image.end());
    EXPECT_TRUE(run.Run(bytes));
    Sent sent;
    if (transfer.link == LINK_SERIAL) {
        sent.frames = serial.Written().substr(0, serial.Written().size() - 7);  // less the end frame
    } else {
        for (std::size_t i = 0; i + 1 < hid.Written().size(); ++i) {
            sent.frames += hid.Written()[i];
        }
    }
    sent.skipped = lines.Count("Skip a row data block") + lines.Count("Skip a USB row data block");
    sent.stopped = lines.Count("Skip row data block") == 1;
    return sent;
}

// tmp.bin as the preparation writes it for the update.
std::string Prepare(const std::string& path, const TransferProfile& transfer, const std::string& model, TempDir& dir) {
    FirmwareImage image;
    image.Configure(FirmwareImage::Settings::For(transfer, FamilyOf(model)));
    EXPECT_EQ(image.ReadS19File(path), 1);
    EXPECT_EQ(image.BuildRawBlocks(), 1);
    if (transfer.firmware == FirmwareKind::Ups) {
        EXPECT_EQ(image.ReorderForUpsUpdate(), std::nullopt);
    }
    EXPECT_EQ(image.CheckImageRows(), std::nullopt);
    const std::filesystem::path bin = dir.Path() / "tmp.bin";
    EXPECT_EQ(image.WriteBinFile(bin.string()), 1);
    return ReadFileBytes(bin);
}

// Every address range that a transfer treats on its own: the card's first
// page, the top of memory the card leaves out, the UPS's protected rows of
// both families and the rows between and above them.
std::string WholeTopOfMemory() {
    std::vector<std::string> lines = {S0_LINE};
    for (int address = 0x0000; address < 0x0040; address += 16) {
        lines.push_back(S1Row(address));
    }
    for (int address = 0xF7C0; address < 0x10000; address += 16) {
        lines.push_back(S1Row(address));
    }
    lines.push_back(S9_LINE);
    return JoinLines(lines);
}

TEST(FirmwareSummaryTest, EachTransferSendsTheFramesItsSummaryCounts) {
    TempDir dir;
    const std::string path = dir.Write("top.s19", WholeTopOfMemory()).string();
    const FirmwareSummary summary = FirmwareSummary::Of(path, {});
    ASSERT_EQ(summary.fault, std::nullopt);
    ASSERT_EQ(summary.updates.size(), 4U);  // UPS over HID for both families, the card, UPS over RS232
    for (const FirmwareSummary::Update& update : summary.updates) {
        SCOPED_TRACE(testing::Message() << "update " << update.transfer->name << " " << update.model);
        ASSERT_EQ(update.fault, std::nullopt);
        const std::string image = Prepare(path, *update.transfer, update.model, dir);
        EXPECT_EQ(update.imageBytes, image.size());
        EXPECT_EQ(update.imageCrc32, Crc32::Of(image));
        EXPECT_EQ(update.rows * static_cast<std::size_t>(update.rowSize + 4), image.size());
        ASSERT_EQ(update.transfers.size(), update.transfer == &TransferProfiles::Card() ? 1U : 2U);
        for (const FirmwareSummary::Transfer& transfer : update.transfers) {
            SCOPED_TRACE(testing::Message() << "protected section " << transfer.protectSection.value_or(false));
            const Sent sent = Transfer(*update.transfer, update.model, transfer.protectSection.value_or(false), image);
            EXPECT_EQ(transfer.crc32, Crc32::Of(sent.frames));
            EXPECT_EQ(transfer.frameBytes, sent.frames.size());
            EXPECT_EQ(transfer.frames,
                      sent.frames.size() / (update.transfer == &TransferProfiles::UpsSerial() ? 132 : 16));
            EXPECT_EQ(transfer.rowsSkipped, sent.skipped);
            EXPECT_EQ(transfer.stopAddress.has_value(), sent.stopped);
            EXPECT_EQ(transfer.rowsSent + transfer.rowsSkipped + transfer.rowsNotReached, update.rows);
        }
    }
    // What the rules leave out, as the summary names it.
    const auto leftOut = [&summary](std::size_t update, bool protect) {
        return summary.updates[update].transfers[protect ? 1 : 0].leftOut;
    };
    EXPECT_EQ(leftOut(0, false), (std::vector<Range>{{0xFA00, 0xFBBF}, {0xFC00, 0xFDFF}}));
    EXPECT_EQ(leftOut(0, true), std::vector<Range>{});
    EXPECT_EQ(leftOut(1, false), (std::vector<Range>{{0xFB00, 0xFFFF}}));
    EXPECT_EQ(summary.updates[1].transfers[0].stopAddress, 0xFB00);
    EXPECT_EQ(leftOut(2, false), (std::vector<Range>{{0x0000, 0x003F}, {0xF800, 0xFFFF}}));
    EXPECT_EQ(leftOut(3, false), (std::vector<Range>{{0xFB00, 0xFFFF}}));
}

TEST(FirmwareSummaryTest, TellsWhatTheFileHolds) {
    TempDir dir;
    // A header padded with NULs, records out of order, touching and
    // overlapping, a short one, a count record; a second record at 0xE600.
    const std::string header = "S0" + S1Line(0, {'f', 'w', ' ', '1', '.', '2', 0, 0, 0}).substr(2);
    const std::string path = dir.Write("parts.s19", JoinLines({header, S1Row(0xE600), S1Row(0x8010),
                                                               S1Line(0x8000, Bytes(0, 16)), S1Line(0x8018, Bytes(0, 4)),
                                                               S1Line(0x9000, Bytes(0, 3)), S1Row(0xE610),
                                                               "S5030006F6", S9_LINE}))
                                 .string();
    const FirmwareSummary summary = FirmwareSummary::Of(path, {LINK_SERIAL, "TQ1000", false});
    EXPECT_EQ(summary.fault, std::nullopt);
    EXPECT_EQ(summary.badRecords, std::nullopt);
    EXPECT_EQ(summary.header, "fw 1.2");
    EXPECT_EQ(summary.lines, 9U);
    const std::array<std::size_t, 10> records{1, 6, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(summary.records, records);
    EXPECT_EQ(summary.ranges, (std::vector<Range>{{0x8000, 0x801F}, {0x9000, 0x9002}, {0xE600, 0xE61F}}));
    EXPECT_EQ(summary.dataBytes, 16U * 4 + 4 + 3);
    EXPECT_TRUE(summary.fixedRow);
    ASSERT_EQ(summary.updates.size(), 1U);
    EXPECT_EQ(summary.updates[0].transfer, &TransferProfiles::UpsSerial());
}

TEST(FirmwareSummaryTest, WhatCannotBePreparedSaysWhy) {
    TempDir dir;
    const std::string whole = dir.Write("whole.s19", WholeTopOfMemory()).string();
    const std::string card = dir.Write("card.s19", JoinLines({S0_LINE, S1Row(0x8000), S1Row(0x8010), S9_LINE})).string();
    std::string damaged = WholeTopOfMemory();
    damaged[damaged.find("S113F7C0") + 4] = 'E';  // the address of line 6 no longer adds up
    const std::string bad = dir.Write("damaged.s19", damaged).string();
    const std::string cut = dir.Write("cut.s19", JoinLines({S0_LINE, S1Row(0x8000)})).string();

    const FirmwareSummary refused = FirmwareSummary::Of(cut, {});
    EXPECT_EQ(refused.fault.value_or("").rfind("line 2: the file ends without an end record (S9)", 0), 0U);
    EXPECT_TRUE(refused.updates.empty());
    EXPECT_EQ(FirmwareSummary::Of((dir.Path() / "missing.s19").string(), {}).fault,
              (dir.Path() / "missing.s19").string() + ": No such file or directory");

    // Damaged records: what the file holds, but nothing to send unless accepted.
    const FirmwareSummary damagedSummary = FirmwareSummary::Of(bad, {});
    EXPECT_EQ(damagedSummary.badRecords.value_or("").rfind("line 6: checksum", 0), 0U);
    EXPECT_GT(damagedSummary.dataBytes, 0U);
    EXPECT_TRUE(damagedSummary.updates.empty());
    EXPECT_FALSE(damagedSummary.Usable());
    EXPECT_TRUE(FirmwareSummary::Of(bad, {std::nullopt, "", true}).Usable());

    const FirmwareSummary noFamily = FirmwareSummary::Of(whole, {LINK_HID, "XY500", false});
    ASSERT_EQ(noFamily.updates.size(), 2U);
    for (const FirmwareSummary::Update& update : noFamily.updates) {
        EXPECT_EQ(update.fault, "Don't Support This Type UPS!");
    }
    // Two records make a card image, but no UPS order.
    const FirmwareSummary cardOnly = FirmwareSummary::Of(card, {});
    EXPECT_TRUE(cardOnly.Usable());
    for (const FirmwareSummary::Update& update : cardOnly.updates) {
        EXPECT_EQ(update.fault.has_value(), update.transfer != &TransferProfiles::Card()) << update.fault.value_or("");
    }
    EXPECT_EQ(cardOnly.updates[3].fault, "No image row at 0xFA00 for the UPS update order");
}

// The times follow the waits of the links they are worked out from (the
// card's pause is its profile's, which its engine takes too).
TEST(FirmwareSummaryTest, TimesFollowTheTransfersWaits) {
    EXPECT_EQ(FirmwareSummary::HID_ANSWER_WAIT_SECONDS * 1000, CHidDevice::HID_REPORT_WAIT.count());
    EXPECT_EQ(FirmwareSummary::QUIET_FACTOR, AnswerPace::QUIET_FACTOR);
    EXPECT_EQ(FirmwareSummary::QUIET_MIN_SECONDS * 1000, AnswerPace::QUIET_FLOOR.count());
}

}  // namespace
