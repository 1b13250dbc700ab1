#include <gtest/gtest.h>

#include <string>

#include "NamedCases.h"
#include "RecordingView.h"
#include "TempDir.h"
#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "base/ControlIds.h"

using namespace ctl;

namespace {

using named_cases::PrintTo;

// Members are built from top to bottom and destroyed in reverse. The dialog is given the view and
// so must come after it, and the directory must exist before it becomes the current one.
class DialogFixture : public ::testing::Test {
protected:
    TempDir dir;
    ScopedCurrentDir cwd{dir.Path()};
    RecordingView view;
    CTestDlg dialog{view};
};

using StartupTest = DialogFixture;

TEST_F(StartupTest, StartsWithBuiltInDeviceSelectedAndInitialChecks) {
    ASSERT_TRUE(dialog.OnInitDialog());

    // No device list file was written, so the single entry is the built-in one, and it is
    // selected.
    EXPECT_EQ(view.DeviceItems(), std::vector<std::string>{"TR48K"});
    EXPECT_EQ(view.SelectedDevice(), 0);
    EXPECT_TRUE(view.GetCheck(IDC_CHK_Q1));
    EXPECT_TRUE(view.GetCheck(IDC_ADD_CR));
    for (int id : {IDC_CHK_LF, IDC_CHK_BL, IDC_CHK_V, IDC_CHK_V2, IDC_CHK_V3, IDC_CHK_BTUN, IDC_CHK_SI,
                   IDC_CHK_BRR, IDC_CHK_UAS, IDC_CHK_CF, IDC_CHK_CF2, IDC_CHK_FWV, IDC_PROTECT_SECTION}) {
        EXPECT_FALSE(view.GetCheck(id)) << id;
    }
    EXPECT_EQ(view.MaxTextLength(IDC_COMMAND_EDIT), 32);
    EXPECT_EQ(view.GetControlText(IDC_COMMAND_EDIT), "");
    EXPECT_EQ(view.GetControlText(IDC_UPS_PERCENT), "");
    EXPECT_EQ(view.GetControlText(IDC_USB_PERCENT), "");
    EXPECT_TRUE(view.Log().empty());
    // The template's states are the start layout: start-up enables nothing itself.
    EXPECT_TRUE(view.EnableCalls().empty());
    EXPECT_EQ(dialog.LinkModeValue(), LINK_NONE);
}

TEST_F(StartupTest, EmptyDeviceListLeavesComboEmptyWithoutSelection) {
    // A list file that names no device replaces the built-in entry instead of falling back to it.
    // It has to exist before OnInitDialog.
    dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=0\n");
    dialog.OnInitDialog();
    EXPECT_TRUE(view.DeviceItems().empty());
    EXPECT_EQ(view.SelectedDevice(), -1);
}

struct LayoutCase {
    const char* name;
    int layout;
    std::vector<std::pair<int, bool>> calls;
};

// DialogFixture brings the test base and WithParamInterface brings GetParam; TEST_P needs both.
class EnableControlsTest : public DialogFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(EnableControlsTest, MakesExactlyTheLayoutsCallsInOrder) {
    dialog.OnInitDialog();
    // Start-up records no enable calls, so those collected below come from this call alone.
    dialog.EnableControls(GetParam().layout);
    std::vector<std::pair<int, bool>> made;
    for (const auto& call : view.EnableCalls()) {
        made.emplace_back(call.id, call.enable);
    }
    EXPECT_EQ(made, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, EnableControlsTest,
    ::testing::Values(
        LayoutCase{"None",
                   LINK_NONE,
                   {{1002, true}, {1050, true}, {1037, false}, {1010, false}, {1024, false},
                    {1028, false}, {1053, false}, {1036, false}, {1052, false}, {1038, false},
                    {1029, false}}},
        LayoutCase{"Hid",
                   LINK_HID,
                   {{1002, false}, {1050, false}, {1037, true}, {1010, true}, {1024, true},
                    {1028, true}, {1053, true}, {1038, true}, {1029, true}}},
        LayoutCase{"Serial",
                   LINK_SERIAL,
                   {{1002, false}, {1050, false}, {1037, true}, {1010, true}, {1024, true},
                    {1028, true}, {1038, true}, {1029, true}}},
        LayoutCase{"Card",
                   LINK_CARD,
                   {{1002, false}, {1050, false}, {1037, true}, {1010, true}, {1024, true},
                    {1028, false}, {1053, true}, {1029, false}, {1038, false}}},
        LayoutCase{"AboveTheLayouts", 4, {}}, LayoutCase{"BelowTheLayouts", -1, {}}),
    named_cases::ByName());

TEST_F(DialogFixture, CardLayoutAfterHidLeavesOnlyUsbFileSelectionEnabled) {
    dialog.OnInitDialog();
    dialog.EnableControls(LINK_HID);
    // Layouts build on the state they find, so this call has to switch off what the HID layout
    // enabled.
    dialog.EnableControls(LINK_CARD);
    EXPECT_EQ(view.Enabled(IDC_USB_SELECT_FILE), true);
    EXPECT_EQ(view.Enabled(IDC_UPS_SELECT_FILE), false);
    EXPECT_EQ(view.Enabled(IDC_PROTECT_SECTION), false);
    EXPECT_EQ(view.Enabled(IDC_UPS_PROGRESS), false);
}

using UpdateDataTest = DialogFixture;

TEST_F(UpdateDataTest, CommandOverThirtyTwoCharactersFailsAndKeepsEveryField) {
    dialog.OnInitDialog();
    dialog.SetCheck(IDC_ADD_CR, false);
    dialog.SetControlText(IDC_COMMAND_EDIT, std::string(33, 'A'));

    EXPECT_FALSE(dialog.UpdateData(true));

    ASSERT_EQ(view.Boxes().size(), 1U);
    EXPECT_EQ(view.Boxes()[0].text, "Please enter no more than 32 characters.");
    EXPECT_EQ(view.Boxes()[0].caption, APP_CAPTION);
    EXPECT_EQ(dialog.CommandText(), "");
    EXPECT_EQ(dialog.AddCr(), 1);
}

TEST_F(UpdateDataTest, ThirtyTwoCharactersAreTakenWithTheChecks) {
    dialog.OnInitDialog();
    dialog.SetCheck(IDC_ADD_CR, false);
    dialog.SetControlText(IDC_COMMAND_EDIT, std::string(32, 'A'));

    EXPECT_TRUE(dialog.UpdateData(true));

    EXPECT_TRUE(view.Boxes().empty());
    EXPECT_EQ(dialog.CommandText(), std::string(32, 'A'));
    EXPECT_EQ(dialog.AddCr(), 0);
}

using SysCommandTest = DialogFixture;

TEST_F(SysCommandTest, AboutItemOpensTheAboutBoxAndKeepsTheDialog) {
    dialog.OnInitDialog();
    EXPECT_FALSE(dialog.OnSysCommand(IDM_ABOUTBOX));
    // Windows uses the low four bits of a system command itself, so an id with 0x3 added must
    // still open the box. False means the dialog stays.
    EXPECT_FALSE(dialog.OnSysCommand(IDM_ABOUTBOX | 0x3));
    EXPECT_EQ(view.AboutBoxes(), 2);
}

TEST_F(SysCommandTest, CloseEndsTheDialogAndReleasesWorkers) {
    dialog.OnInitDialog();
    EXPECT_TRUE(dialog.OnSysCommand(SC_CLOSE));
    EXPECT_EQ(view.Releases(), 1);
    // True is the answer that ends the dialog. Another command gives false, even after the close.
    EXPECT_FALSE(dialog.OnSysCommand(0xF020));
}

TEST_F(DialogFixture, ClearLogEmptiesThePanel) {
    dialog.OnInitDialog();
    dialog.AppendLog("one");
    // An empty text is an entry of its own and is not dropped.
    dialog.AppendLog("");
    EXPECT_EQ(view.Log(), (std::vector<std::string>{"one", ""}));
    dialog.OnClearLog();
    EXPECT_TRUE(view.Log().empty());
}

TEST(LogSeparatorTest, IsThirtySixHyphens) { EXPECT_EQ(std::string(LOG_SEPARATOR), std::string(36, '-')); }

}  // namespace
