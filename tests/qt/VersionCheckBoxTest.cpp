// The verdict of "Check Version" as plainly as the transfer's: after the
// transfer's own box, a check that failed gets a box that names the version
// before and after the update, with the reason under it. A check that
// passed, or one that the window's tick box did not ask for, leaves the
// boxes as they were.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <optional>
#include <thread>

#include "DialogAnswerer.h"
#include "NamedCases.h"
#include "ServiceWindowFixture.h"

using namespace transfer_player;

namespace {

using named_cases::PrintTo;

constexpr std::chrono::seconds DEADLINE{30};
constexpr std::chrono::seconds RESTART_WAIT{1};
// Long enough for the check's next question once it waits between two.
constexpr std::chrono::milliseconds QUESTION_IDLE{2500};
const std::string UPS_FIRMWARE = TEST_DATA_DIR "/firmware/ups-f9e0.s19";
// The boxes before the transfer's: the protected section's warning and the confirmation.
constexpr std::size_t TRANSFER_BOX = 2;

struct VerdictCase {
    const char* name;
    bool ticked;                      // the window's "Check Version"
    VersionCheck check;               // as a front end set it
    std::optional<std::string> after;  // the unit's answer to FWV after the update; none: silent
    std::string transferReason;       // under "Firmware Update Successful"
    std::string checkBox;             // empty: no box of the check
    std::string checkReason;          // how the reason under it begins
};

class VersionCheckBoxTest : public ServiceWindowFixture, public testing::WithParamInterface<VerdictCase> {};

TEST_P(VersionCheckBoxTest, AFailedCheckGetsABoxOfItsOwnAfterTheTransfers) {
    using namespace ctl;
    const VerdictCase& c = GetParam();
    Dialog().SetVersionCheck(c.check);
    Open(0);
    DialogAnswerer answerer(UPS_FIRMWARE);
    Button(IDC_UPS_SELECT_FILE)->click();
    Window().ControlAs<QCheckBox>(IDC_PROTECT_SECTION)->click();
    if (c.ticked) {
        Window().ControlAs<QCheckBox>(IDC_VERIFY_VERSION)->click();
    }

    std::thread ups([&] {
        AnswerHidReadiness(*m_device, {"(FWV 1\r"});
        AnswerHidReadiness(*m_device, {"FLH\r"});
        PlayHid(*m_device, Acknowledge, 100000, 36, std::chrono::milliseconds(1000));
        // Every question of the check while it waits for the unit.
        while (!m_device->Receive(36, QUESTION_IDLE).empty()) {
            if (c.after) {
                m_device->Send(Report8(*c.after));
            }
        }
    });
    Button(IDC_UPS_UPDATE)->click();
    ASSERT_TRUE(RunUntil([&] { return answerer.Boxes().size() > TRANSFER_BOX && !Dialog().UpdateRunning(); },
                         DEADLINE));
    ups.join();

    const std::vector<std::string>& boxes = answerer.Boxes();
    EXPECT_EQ(boxes[TRANSFER_BOX], "Firmware Update Successful");
    EXPECT_EQ(answerer.Reasons()[TRANSFER_BOX], c.transferReason);
    if (c.checkBox.empty()) {
        EXPECT_EQ(boxes.size(), TRANSFER_BOX + 1) << boxes.back();
        return;
    }
    ASSERT_EQ(boxes.size(), TRANSFER_BOX + 2);
    EXPECT_EQ(boxes[TRANSFER_BOX + 1], c.checkBox);
    EXPECT_TRUE(answerer.Reasons()[TRANSFER_BOX + 1].starts_with(c.checkReason)) << answerer.Reasons()[TRANSFER_BOX + 1];
    // In the log as well, after the transfer's closing line.
    EXPECT_TRUE(Logged(Log(), "UPS firmware update successful!"));
}

const std::string ANOTHER_VERSION = "the unit reports firmware version 2 after the update, not 3";

INSTANTIATE_TEST_SUITE_P(
    Checks, VersionCheckBoxTest,
    testing::Values(VerdictCase{"AnotherVersionThanExpected", true, {false, "3", RESTART_WAIT}, "(FWV 2\r", "",
                                "Firmware Version Check Failure: 1 before the update, 2 after it", ANOTHER_VERSION},
                    VerdictCase{"NoVersionAfterTheUpdate", true, {false, "", RESTART_WAIT}, std::nullopt, "",
                                "Firmware Version Check Failure: 1 before the update, none after it",
                                "the unit told no firmware version within 1 s after the update"},
                    VerdictCase{"TheExpectedVersion", true, {false, "2", RESTART_WAIT}, "(FWV 2\r", "", "", ""},
                    // The command line's check: its verdict is its own, the boxes stay as they were.
                    VerdictCase{"CheckedWithoutTheTickBox", false, {true, "3", RESTART_WAIT}, "(FWV 2\r",
                                ANOTHER_VERSION, "", ""}),
    named_cases::ByName());

}  // namespace
