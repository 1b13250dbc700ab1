// An update claims success only when it happened: what would make the claim
// untrue is refused before the device is asked, a stop at any moment ends it
// as a failure, and an end frame that did not go out is no success.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "NamedCases.h"
#include "TransferPlayer.h"
#include "dialog/AppText.h"
#include "base/ControlIds.h"

using namespace ctl;
using namespace transfer_player;

namespace {

using named_cases::PrintTo;

const std::string FIXTURE = std::string(TEST_DATA_DIR) + "/firmware/ups-f9e0.s19";

Bytes ImageAt(const std::vector<unsigned>& addresses) {
    std::vector<Bytes> records;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        records.push_back(Record(addresses[i], Counting(static_cast<unsigned char>(i), 16)));
    }
    return Image(records);
}

struct RefusalCase {
    const char* name;
    std::string model;
    std::vector<unsigned> addresses;
    int outputLength;
    std::string line;
    std::string detail;
};

class RefusedBeforeTheReadinessCheck : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedBeforeTheReadinessCheck, NothingIsSentAndTheUpdateFails) {
    const RefusalCase& c = GetParam();
    HidDialog hid(c.model, 75, 9, c.outputLength);
    hid.harness.WriteImage(ImageAt(c.addresses));
    hid.dialog.OnUpsUpdateFirmware();
    hid.dialog.JoinWorkers();
    EXPECT_EQ(hid.view.Log().back(), c.line);
    EXPECT_EQ(hid.view.Details().back(), c.detail);
    EXPECT_TRUE(hid.device->Pending().empty());  // not even the readiness question
    EXPECT_FALSE(hid.dialog.LastTransfer().succeeded);
    EXPECT_EQ(hid.dialog.LastTransfer().outcome, Outcome::Failed);
    EXPECT_TRUE(hid.view.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBeforeTheReadinessCheck,
    ::testing::Values(
        RefusalCase{"TrImageAllProtected", "TR3000", {0xFA00, 0xFC00, 0xFDF0}, 36,
                    "The image holds no record that this update would send; nothing was sent",
                    "every record lies in the protected section or past where this model stops"},
        RefusalCase{"TqImageStopsAtItsFirstRecord", "TQ1000", {0xFB00, 0x8000}, 36,
                    "The image holds no record that this update would send; nothing was sent",
                    "every record lies in the protected section or past where this model stops"},
        RefusalCase{"OutputReportsShorterThanAFrame", "TR3000", {0x8000}, 12,
                    "The device's output reports cannot carry a firmware frame; nothing was sent",
                    "its output reports carry 11 data bytes, a frame has 16"}),
    named_cases::ByName());

TEST(UpdateRefusalTest, ProtectSectionOnSendsAnAllProtectedImage) {
    HidDialog hid("TR3000");
    hid.harness.WriteImage(ImageAt({0xFA00}));
    hid.dialog.SetCheck(IDC_PROTECT_SECTION, true);
    hid.dialog.OnUpsUpdateFirmware();
    AnswerHidReadiness(*hid.device, {"FLH\r"});
    EXPECT_EQ(PlayHid(*hid.device, Acknowledge).size(), 3U);
    hid.dialog.JoinWorkers();
    EXPECT_TRUE(hid.dialog.LastTransfer().succeeded);
}

TEST(UpdateRefusalTest, ImageChangedSincePreparationIsRefused) {
    HidDialog hid("TR3000");
    hid.view.QueueFileAnswer(FIXTURE);
    hid.dialog.OnSelectUpsFirmware();
    ASSERT_TRUE(hid.dialog.LastPreparation().ready);
    std::ofstream(hid.harness.dir.Path() / "tmp.bin", std::ios::binary | std::ios::app) << "\x01\x02";
    hid.dialog.OnUpsUpdateFirmware();
    hid.dialog.JoinWorkers();
    EXPECT_EQ(hid.view.Log().back(), "tmp.bin changed since it was prepared; nothing was sent");
    EXPECT_TRUE(hid.device->Pending().empty());
    EXPECT_FALSE(hid.dialog.LastTransfer().succeeded);
}

// The preparation keeps tmp.bin's length and CRC-32, not its bytes: a byte
// changed in place is found as well as one added.
TEST(UpdateRefusalTest, AByteChangedInPlaceIsRefusedToo) {
    HidDialog hid("TR3000");
    hid.view.QueueFileAnswer(FIXTURE);
    hid.dialog.OnSelectUpsFirmware();
    ASSERT_TRUE(hid.dialog.LastPreparation().ready);
    std::fstream bin(hid.harness.dir.Path() / "tmp.bin", std::ios::binary | std::ios::in | std::ios::out);
    bin.seekg(30);
    const int byte = bin.get();
    bin.seekp(30);
    bin.put(static_cast<char>(~byte));
    bin.close();
    hid.dialog.OnUpsUpdateFirmware();
    hid.dialog.JoinWorkers();
    EXPECT_EQ(hid.view.Log().back(), "tmp.bin changed since it was prepared; nothing was sent");
    EXPECT_TRUE(hid.device->Pending().empty());
}

TEST(UpdateRefusalTest, APreparedImageIsSentAsItWasWritten) {
    HidDialog hid("TR3000");
    hid.view.QueueFileAnswer(FIXTURE);
    hid.dialog.OnSelectUpsFirmware();
    hid.dialog.SetCheck(IDC_PROTECT_SECTION, true);
    hid.dialog.OnUpsUpdateFirmware();
    AnswerHidReadiness(*hid.device, {"FLH\r"});
    const std::vector<Bytes> frames = PlayHid(*hid.device, Acknowledge);
    hid.dialog.JoinWorkers();
    EXPECT_TRUE(hid.dialog.LastTransfer().succeeded);
    const std::string bin = ReadFileBytes(hid.harness.dir.Path() / "tmp.bin");
    EXPECT_EQ(frames.size(), bin.size() / 20 * 2 + 1);
}

TEST(UpdateRefusalTest, AStopBeforeTheUpdateSendsNothing) {
    HidDialog hid("TR3000");
    hid.harness.WriteImage(ImageAt({0x8000}));
    hid.dialog.AbortTransfer();  // Ctrl-C while the image was being prepared
    hid.dialog.OnUpsUpdateFirmware();
    hid.dialog.JoinWorkers();
    EXPECT_EQ(hid.view.Log().back(), "The update was stopped before its end");
    EXPECT_TRUE(hid.device->Pending().empty());
    EXPECT_FALSE(hid.dialog.LastTransfer().succeeded);
}

TEST(UpdateRefusalTest, AStopDuringTheReadinessCheckSendsNoFrame) {
    HidDialog hid("TR3000");
    hid.harness.WriteImage(ImageAt({0x8000, 0x8010}));
    hid.dialog.OnUpsUpdateFirmware();
    ASSERT_EQ(hid.device->Receive(36)[1], 'D');
    hid.dialog.Interrupt();  // the device has not answered yet
    hid.dialog.JoinWorkers();
    EXPECT_TRUE(hid.device->Pending().empty());
    EXPECT_FALSE(hid.dialog.LastTransfer().succeeded);
    EXPECT_EQ(hid.view.Count("UPS firmware update successful!"), 0);
}

TEST(UpdateRefusalTest, ACancelPressedDuringTheReadinessCheckIsKept) {
    HidDialog hid("TR3000");
    hid.harness.WriteImage(ImageAt({0x8000, 0x8010}));
    hid.dialog.OnUpsUpdateFirmware();
    ASSERT_EQ(hid.device->Receive(36)[1], 'D');
    hid.dialog.OnCancelUpdate();
    ASSERT_TRUE(hid.device->Send(Report8("FLH\r")));
    hid.dialog.JoinWorkers();
    EXPECT_EQ(hid.view.Count("***User cancel firmware update!!!"), 1);
    EXPECT_EQ(hid.view.Count("UPS firmware update failure!"), 1);
    EXPECT_TRUE(hid.device->Pending().empty());  // no data frame
}

}  // namespace
