#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "NamedCases.h"
#include "base/Crc32.h"
#include "TransferPlayer.h"
#include "dialog/AppText.h"
#include "base/ControlIds.h"

using namespace ctl;
using namespace transfer_player;

namespace {

using named_cases::PrintTo;

// What a UPS should receive for these 16-byte records: two frames each.
std::vector<Bytes> UpsFrames(const std::vector<std::pair<unsigned, Bytes>>& records) {
    std::vector<Bytes> frames;
    for (const auto& [address, data] : records) {
        frames.push_back(HidFrame(address, data.data()));
        frames.push_back(HidFrame(address + 8, data.data() + 8));
    }
    return frames;
}

struct UpsHidUpdate : public ::testing::Test {
    void Start(const std::string& model, const std::vector<unsigned>& addresses, bool protect = false) {
        hid.reset();
        hid = std::make_unique<HidDialog>(model);
        std::vector<Bytes> records;
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            records.push_back(Record(addresses[i], Counting(static_cast<unsigned char>(i * 16), 16)));
        }
        hid->harness.WriteImage(Image(records));
        hid->dialog.SetCheck(IDC_PROTECT_SECTION, protect);
        Update();
    }
    // The readiness check passes; its "DFU" report is taken off the line.
    void Update() {
        hid->dialog.OnUpsUpdateFirmware();
        ASSERT_EQ(AnswerHidReadiness(*hid->device, {"FLH\r"})[1], 'D');
    }
    std::vector<std::string> Log() { return hid->view.Log(); }
    long Count(const std::string& line) { return hid->view.Count(line); }
    void Finish() {
        hid->dialog.JoinWorkers();
    }

    std::unique_ptr<HidDialog> hid;
};

std::pair<unsigned, Bytes> Sent(unsigned address, std::size_t index) {
    return {address, Counting(static_cast<unsigned char>(index * 16), 16)};
}

TEST_F(UpsHidUpdate, TrModelSkipsItsSplitProtectedRangeUnlessTheOptionIsOn) {
    const std::vector<unsigned> addresses = {0xF9F0, 0xFA00, 0xFBB0, 0xFBC0, 0xFC00, 0xFDF0, 0xFE00, 0xFFF0};
    Start("TR3000", addresses);
    std::vector<Bytes> frames = PlayHid(*hid->device, Acknowledge);
    Finish();
    std::vector<Bytes> expected =
        UpsFrames({Sent(0xF9F0, 0), Sent(0xFBC0, 3), Sent(0xFE00, 6), Sent(0xFFF0, 7)});
    expected.push_back(HidEndFrame(0x10));
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(Count("Skip a row data block"), 4);
    EXPECT_EQ(Count("Send the UPS firmware data OK"), 8);
    EXPECT_EQ(Count("Send a row data block"), 0);
    EXPECT_EQ(Count("UPS firmware update successful!"), 1);

    Start("TR3000", addresses, true);
    frames = PlayHid(*hid->device, Acknowledge);
    Finish();
    std::vector<std::pair<unsigned, Bytes>> all;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        all.push_back(Sent(addresses[i], i));
    }
    expected = UpsFrames(all);
    expected.push_back(HidEndFrame(0x10));
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(Count("Skip a row data block"), 0);
}

TEST_F(UpsHidUpdate, OtherModelEndsAsASuccessAtItsProtectedRange) {
    Start("TQ1000", {0x8000, 0xFB00, 0x8010});
    const std::vector<Bytes> frames = PlayHid(*hid->device, Acknowledge);
    Finish();
    std::vector<Bytes> expected = UpsFrames({Sent(0x8000, 0)});
    expected.push_back(HidEndFrame(0x10));
    EXPECT_EQ(frames, expected);
    const auto log = Log();
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
              (std::vector<std::string>{"Skip row data block", "Send EOF Command OK", "Update finished 100 %!",
                                        "UPS firmware update successful!", LOG_SEPARATOR}));
    EXPECT_EQ(Count("Send a row data block"), 1);
    EXPECT_EQ(Count("Skip row data block"), 1);
    EXPECT_EQ(Count("Update finished 100 %!"), 1);
    EXPECT_EQ(hid->view.ProgressPositions(IDC_UPS_PROGRESS), (std::vector<int>{0, 33, 66, 100, 0}));
    ASSERT_FALSE(hid->view.Boxes().empty());
    EXPECT_EQ(hid->view.Boxes().back().text, "Firmware Update Successful");
}

// The family that orders the image's first rows is the family whose rules
// send it: a name with both prefixes is a "TQ" model for both.
TEST_F(UpsHidUpdate, ModelOfBothPrefixesIsSentAsTheFamilyItIsPreparedFor) {
    Start("TQ-TR500", {0x8000, 0xFB00, 0x8010});
    std::vector<Bytes> expected = UpsFrames({Sent(0x8000, 0)});
    expected.push_back(HidEndFrame(0x10));
    EXPECT_EQ(PlayHid(*hid->device, Acknowledge), expected);
    Finish();
    EXPECT_EQ(Count("Skip row data block"), 1);
    EXPECT_EQ(Count("Skip a row data block"), 0);
}

TEST_F(UpsHidUpdate, SecondFrameAddressCarriesIntoTheHighByte) {
    Start("TR3000", {0x12F8, 0xFFF8});
    const std::vector<Bytes> frames = PlayHid(*hid->device, Acknowledge);
    Finish();
    ASSERT_EQ(frames.size(), 5U);
    EXPECT_EQ(Bytes(frames[1].begin() + 1, frames[1].begin() + 3), (Bytes{0x13, 0x00}));
    EXPECT_EQ(Bytes(frames[3].begin() + 1, frames[3].begin() + 3), (Bytes{0x00, 0x00}));
}

TEST_F(UpsHidUpdate, ProgressStepsOncePerRecordAndClosesWithTheLastPercent) {
    std::vector<unsigned> addresses;
    for (unsigned i = 0; i < 10; ++i) {
        addresses.push_back(0x8000 + 16 * i);
    }
    Start("TR3000", addresses);
    PlayHid(*hid->device, Acknowledge);
    Finish();
    EXPECT_EQ(hid->view.ProgressPositions(IDC_UPS_PROGRESS),
              (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0}));
    EXPECT_EQ(Count("Update finished 100 %!"), 1);
    EXPECT_EQ(hid->view.GetControlText(IDC_UPS_PERCENT), "");
}

struct WrongAckCase {
    const char* name;
    int frame;
    std::string line;
};

class UpsHidWrongAck : public UpsHidUpdate, public ::testing::WithParamInterface<WrongAckCase> {};

TEST_P(UpsHidWrongAck, StopsAtTheFrameWithoutEndFrame) {
    Start("TR3000", {0x8000, 0x8010});
    const int bad = GetParam().frame;
    const std::vector<Bytes> frames = PlayHid(
        *hid->device,
        [bad](int index, const Bytes&) { return std::optional<std::string>(index == bad ? "E\r" : "\r"); },
        bad + 1);
    Finish();
    EXPECT_EQ(frames.size(), static_cast<std::size_t>(bad + 1));
    EXPECT_TRUE(hid->device->Pending().empty());
    EXPECT_EQ(Count(GetParam().line), 1);
    EXPECT_EQ(Count("UPS firmware update failure!"), 1);
    EXPECT_EQ(Count("Send EOF Command OK"), 0);
    EXPECT_EQ(hid->view.Boxes().back().text, "Firmware Update Failure");
}

INSTANTIATE_TEST_SUITE_P(Frames, UpsHidWrongAck,
                         ::testing::Values(WrongAckCase{"FirstOfTheFirstRecord", 0, "Send the UPS firmware data Err"},
                                           WrongAckCase{"SecondOfTheFirstRecord", 1, "Send the UPS firmware data error"},
                                           WrongAckCase{"FirstOfTheSecondRecord", 2, "Send the UPS firmware data Err"}),
                         named_cases::ByName());

TEST_F(UpsHidUpdate, CancelIsSeenAtTheStartOfTheNextRecord) {
    Start("TR3000", {0x8000, 0x8010, 0x8020});
    const std::vector<Bytes> frames = PlayHid(*hid->device, [this](int index, const Bytes&) {
        if (index == 0) {
            hid->dialog.OnCancelUpdate();  // between the two frames of the first record
        }
        return std::optional<std::string>("\r");
    }, 2);
    Finish();
    EXPECT_EQ(frames.size(), 2U);
    EXPECT_TRUE(hid->device->Pending().empty());
    EXPECT_EQ(Count("***User cancel firmware update!!!"), 1);
    EXPECT_EQ(Count("UPS firmware update failure!"), 1);
}

TEST_F(UpsHidUpdate, CancelAfterTheEndDoesNotCancelTheNextUpdate) {
    Start("TR3000", {0x8000});
    PlayHid(*hid->device, Acknowledge);
    Finish();
    hid->dialog.OnCancelUpdate();
    Update();
    const std::vector<Bytes> frames = PlayHid(*hid->device, Acknowledge);
    Finish();
    EXPECT_EQ(frames.size(), 3U);
    EXPECT_EQ(Count("UPS firmware update successful!"), 2);
    EXPECT_EQ(Count("***User cancel firmware update!!!"), 0);
}

TEST_F(UpsHidUpdate, ImageWithAPartialRecordFailsWithoutReadingPastIt) {
    hid = std::make_unique<HidDialog>("TR3000");
    Bytes image = Image({Record(0x8000, Counting(0, 16))});
    image.resize(image.size() + 7, 0x55);
    hid->harness.WriteImage(image);
    Update();
    const std::vector<Bytes> frames = PlayHid(*hid->device, Acknowledge, 2);
    Finish();
    EXPECT_EQ(frames.size(), 2U);
    EXPECT_EQ(Count("The image ends with a partial record of 7 bytes; it was not sent"), 1);
    EXPECT_EQ(Count("UPS firmware update failure!"), 1);
}

TEST_F(UpsHidUpdate, AnImageThatCannotBeLoadedEndsTheThreadAtOnce) {
    hid = std::make_unique<HidDialog>("TR3000");
    hid->view.ClearEnableCalls();
    hid->dialog.OnUpsUpdateFirmware();
    AnswerHidReadiness(*hid->device, {"FLH\r"});
    Finish();
    const auto log = Log();
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"UPS ready for firmware update", LOG_SEPARATOR, "Map bin file Error"}));
    EXPECT_EQ(hid->view.EnableCalls().size(), 2U);  // only the handler's two
    EXPECT_TRUE(hid->view.Boxes().empty());
}

TEST_F(UpsHidUpdate, ReadinessNeverPassesOnAFlagLeftByAnEarlierCheck) {
    hid = std::make_unique<HidDialog>("TR3000");
    hid->dialog.OnUpsUpdateFirmware();  // passes, then the thread finds no tmp.bin
    AnswerHidReadiness(*hid->device, {"FLH\r"});
    Finish();
    hid->dialog.OnUpsUpdateFirmware();  // the UPS stays silent this time
    Finish();
    EXPECT_EQ(Log().back(), "UPS no ready for firmware update");
    EXPECT_EQ(hid->view.Boxes().back().text, "Firmware update check ready error");
}

struct ReadyCase {
    const char* name;
    std::vector<std::string> reports;
    bool ready;
};

class UpsHidReadiness : public UpsHidUpdate, public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(UpsHidReadiness, LooksForFlhInThreeReplies) {
    hid = std::make_unique<HidDialog>("TR3000");
    hid->harness.WriteImage(Image({Record(0x8000, Counting(0, 16))}));
    hid->dialog.OnUpsUpdateFirmware();
    Bytes dfu(36, 0);
    std::copy_n("DFU\r", 4, dfu.begin() + 1);
    EXPECT_EQ(AnswerHidReadiness(*hid->device, GetParam().reports), dfu);
    if (GetParam().ready) {
        ASSERT_TRUE(hid->view.WaitForLine("UPS ready for firmware update"));
        EXPECT_EQ(Count("UPS ready for firmware update"), 1);
        PlayHid(*hid->device, Acknowledge);
        Finish();
        EXPECT_EQ(Count("UPS firmware update successful!"), 1);
    } else {
        Finish();
        EXPECT_EQ(Log().back(), "UPS no ready for firmware update");
        EXPECT_EQ(hid->view.Boxes().back().text, "Firmware update check ready error");
        EXPECT_EQ(hid->view.Boxes().back().caption, APP_CAPTION);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UpsHidReadiness,
    ::testing::Values(ReadyCase{"FirstRead", {"FLH\r"}, true},
                      ReadyCase{"ThirdRead", {"NAK\r", "BUSY\r", "xxFLH\r"}, true},
                      ReadyCase{"FourthRead", {"NAK\r", "NAK\r", "NAK\r", "FLH\r"}, false},
                      ReadyCase{"Silent", {}, false}),
    named_cases::ByName());

TEST_F(UpsHidUpdate, ClosingDuringATransferStopsItAtTheNextFrame) {
    Start("TR3000", {0x8000, 0x8010, 0x8020});
    ASSERT_EQ(PlayHid(*hid->device, Acknowledge, 1).size(), 1U);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(hid->dialog.OnSysCommand(SC_CLOSE));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(Count("UPS firmware update failure!"), 1);
    EXPECT_EQ(Count("Send EOF Command OK"), 0);
}

TEST(UpdateControlTest, UpdateWithoutAnOpenDeviceIsRefused) {
    DialogHarness harness({ComEntry("TR3000", "COM1")});
    harness.dialog->OnUpsUpdateFirmware();
    harness.dialog->OnCardUpdateFirmware();
    EXPECT_EQ(harness.view.Log(),
              (std::vector<std::string>{"Please open device first!", "Please open device first!"}));
}

TEST(UpdateControlTest, ProtectSectionWarnsOnlyWhenTicked) {
    DialogHarness harness({ComEntry("TR3000", "COM1")});
    harness.dialog->SetCheck(IDC_PROTECT_SECTION, true);
    harness.dialog->OnUpdateProtectSection();
    harness.dialog->SetCheck(IDC_PROTECT_SECTION, false);
    harness.dialog->OnUpdateProtectSection();
    ASSERT_EQ(harness.view.Boxes().size(), 1U);
    EXPECT_EQ(harness.view.Boxes()[0].text,
              "BE CAREFUL! This function will damage the unit if your update process has terminated");
}

// The production record of an update: which bytes went to the unit, up to
// the frame it refused when it refused one.
TEST_F(UpsHidUpdate, TheResultHoldsTheCrcOfTheFramesWritten) {
    struct Case {
        const char* name;
        int refused;  // the frame the unit refuses; -1 for none
        std::size_t written;
    };
    for (const Case& c : {Case{"all accepted", -1, 4}, Case{"third refused", 2, 3}}) {
        SCOPED_TRACE(c.name);
        Start("TQ3000", {0x8000, 0x8010});
        std::vector<Bytes> frames = PlayHid(
            *hid->device,
            [&c](int index, const Bytes&) { return std::optional<std::string>(index == c.refused ? "X" : "\r"); },
            c.refused < 0 ? 100000 : c.refused + 1);
        Finish();
        if (c.refused < 0) {
            frames.pop_back();  // the end frame is no data frame
        }
        ASSERT_EQ(frames.size(), c.written);
        std::string bytes;
        for (const Bytes& frame : frames) {
            bytes.append(frame.begin(), frame.end());
        }
        const TransferResult result = hid->dialog.LastTransfer();
        EXPECT_EQ(result.framesSent, c.written);
        EXPECT_EQ(result.sentCrc32, Crc32::Of(bytes));
    }
}

}  // namespace

namespace {

// A UPS that restarts into its new firmware leaves the bus and comes back as
// another hidraw node at the same USB port; the check finds it there.
TEST(UpsHidVersionCheck, FindsTheUnitBackAtItsUsbPortAfterItLeftTheBusToRestart) {
    HidDialog hid;
    hid.harness.WriteImage(Image({Record(0x1000, Counting(0, 16))}));
    hid.dialog.SetVersionCheck({true, "", std::chrono::seconds(20)});
    hid.dialog.OnUpsUpdateFirmware();
    ASSERT_EQ(AnswerHidReadiness(*hid.device, {"(FWV 1\r"})[1], 'F');
    ASSERT_EQ(AnswerHidReadiness(*hid.device, {"FLH\r"})[1], 'D');
    EXPECT_EQ(PlayHid(*hid.device, Acknowledge).size(), 3U);  // two data frames and the end frame

    hid.root.Unplug(0);
    devsim::FakeHidrawRoot::Entry back;
    back.number = 3;
    back.vendorId = CARD_VENDOR_ID;
    back.productId = 75;
    back.reportDescriptor = FakeHidrawRoot::VendorDescriptor(9, 36);
    back.usbPort = "1-1";  // where hidraw0 was
    FakeHidrawRoot::Device* restarted = hid.root.AddDevice(back);
    EXPECT_EQ(AnswerHidReadiness(*restarted, {"(FWV 2\r"})[1], 'F');
    hid.dialog.JoinWorkers();

    const TransferResult result = hid.dialog.LastTransfer();
    EXPECT_EQ(result.outcome, Outcome::Succeeded) << result.reason;
    EXPECT_EQ(result.versionBefore, "1");
    EXPECT_EQ(result.versionAfter, "2");
    const std::string node = (hid.root.Path() / "dev/hidraw3").string();
    EXPECT_EQ(hid.dialog.OpenDevicePath(), node);
    const std::vector<std::string> details = hid.view.Details();
    EXPECT_NE(std::find(details.begin(), details.end(), "the unit is back as " + node), details.end());
}

}  // namespace
