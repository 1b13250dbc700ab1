/*
 * Opens and closes units through the dialog, with fake hidraw trees and pseudo-terminals in place
 * of hardware, and checks the log, message boxes, details, control states and link mode that
 * result. The interface text of an entry decides between HID and serial; when several units match,
 * the first is opened unless SetDeviceChoice narrows the choice. A new choice acts on the next
 * OnOpenDevice, so the unit that is open is closed first. A fake root has to be active before the
 * open that is to find its devices.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogHarness.h"
#include "NamedCases.h"
#include "UsbSerialAdapter.h"
#include "dialog/AppText.h"
#include "base/ControlIds.h"
#include "link/CSerialPort.h"
#include "link/DeviceScan.h"

using namespace ctl;

namespace {

using named_cases::PrintTo;

using Lines = std::vector<std::string>;

TEST(OpenDeviceTest, BuiltInEntryWithoutTheCardIsNotFound) {
    // An empty tree hides any HID device attached to the test machine, and the fresh working
    // directory offers no settings file, so OnInitDialog is left with its built-in entry.
    FakeHidrawRoot emptyRoot;
    emptyRoot.Activate();
    TempDir dir;
    ScopedCurrentDir cwd(dir.Path());
    RecordingView view;
    CTestDlg dialog(view);
    dialog.OnInitDialog();
    dialog.OnOpenDevice();
    EXPECT_EQ(view.Log(), (Lines{"Open The HID Interface!", "Can not find the HID Device!"}));
    EXPECT_EQ(dialog.LinkModeValue(), LINK_NONE);
    EXPECT_EQ(view.Enabled(IDC_OPEN_DEVICE), true);
    EXPECT_EQ(view.Enabled(IDC_CLOSE_DEVICE), false);
}

struct HidLayoutCase {
    const char* name;
    int pid;
    // True when this product ID should get the card layout, in which the UPS file, protect section
    // and UPS progress controls are disabled.
    bool card;
};

class OpenHidLayoutTest : public ::testing::TestWithParam<HidLayoutCase> {};

// Only the product ID changes between the cases, so the layout must follow from it. The link mode
// is LINK_HID either way and cannot tell a card from a UPS.
TEST_P(OpenHidLayoutTest, CardGetsItsOwnLayoutButIsStoredAsHid) {
    HidDialog hid("TR-CARD", GetParam().pid);
    EXPECT_EQ(hid.view.Log(), (Lines{"Open The HID Interface!", "Find the HID Device OK!"}));
    EXPECT_EQ(hid.dialog.LinkModeValue(), LINK_HID);
    EXPECT_EQ(hid.view.Enabled(IDC_USB_SELECT_FILE), true);
    EXPECT_EQ(hid.view.Enabled(IDC_UPS_SELECT_FILE), !GetParam().card);
    EXPECT_EQ(hid.view.Enabled(IDC_PROTECT_SECTION), !GetParam().card);
    EXPECT_EQ(hid.view.Enabled(IDC_UPS_PROGRESS), !GetParam().card);
    EXPECT_EQ(hid.view.Enabled(IDC_OPEN_DEVICE), false);

    hid.dialog.OnCloseDevice();
    const Lines log = hid.view.Log();
    EXPECT_EQ(Lines(log.end() - 2, log.end()), (Lines{"Close HID UPS OK!", LOG_SEPARATOR}));
    EXPECT_EQ(hid.view.Enabled(IDC_OPEN_DEVICE), true);
    EXPECT_EQ(hid.dialog.LinkModeValue(), LINK_HID);  // kept, as the close path expects
}

INSTANTIATE_TEST_SUITE_P(Pids, OpenHidLayoutTest,
                         ::testing::Values(HidLayoutCase{"CardPid128", 128, true}, HidLayoutCase{"CardPid129", 129, true},
                                           HidLayoutCase{"UpsPid75", 75, false}),
                         named_cases::ByName());

TEST(OpenDeviceTest, FreeComPortOpensAfterItsBox) {
    SerialDialog serial;
    EXPECT_EQ(serial.view.Log(), (Lines{"Open Ihe RS232 Interface!", "Com1 Is Opened!"}));
    ASSERT_EQ(serial.view.Boxes().size(), 1U);
    EXPECT_EQ(serial.view.Boxes()[0].text, "Com1 Is Opened, Please Connect UPS To Com1");
    EXPECT_EQ(serial.view.Boxes()[0].caption, APP_CAPTION);
    EXPECT_EQ(serial.dialog.LinkModeValue(), LINK_SERIAL);
    // An empty optional means the view was never told to enable or disable the control, which is
    // not the same as false.
    EXPECT_EQ(serial.view.Enabled(IDC_USB_SELECT_FILE), std::nullopt);  // layout 2 leaves it alone
    EXPECT_EQ(serial.LineSpeed(), 2400);

    serial.dialog.OnCloseDevice();
    const Lines log = serial.view.Log();
    EXPECT_EQ(Lines(log.end() - 2, log.end()), (Lines{"Close Serial UPS OK!", LOG_SEPARATOR}));
}

struct InterfaceCase {
    const char* name;
    std::string interfaceName;
    Lines lines;
    // Empty when no message box may appear.
    std::string box;
};

class OpenInterfaceTest : public ::testing::TestWithParam<InterfaceCase> {};

TEST_P(OpenInterfaceTest, ReportsWhatItCouldNotOpen) {
    FakeHidrawRoot emptyRoot;
    emptyRoot.Activate();
    DialogHarness harness({ComEntry("TR3000", GetParam().interfaceName)});
    harness.dialog->OnOpenDevice();
    EXPECT_EQ(harness.view.Log(), GetParam().lines);
    EXPECT_EQ(harness.dialog->LinkModeValue(), LINK_NONE);
    if (GetParam().box.empty()) {
        EXPECT_TRUE(harness.view.Boxes().empty());
    } else {
        ASSERT_EQ(harness.view.Boxes().size(), 1U);
        EXPECT_EQ(harness.view.Boxes()[0].text, GetParam().box);
    }
}

// Matching is case-sensitive, and "HID" wins over "COM", so "HID and COM2" never reaches the
// serial branch. The port number is read after the first three characters of the whole text,
// wherever "COM" stands: "COM99" gives 99, while "COMX" leaves "X" and "XCOM 7" leaves "M 7".
// Neither of those starts with a digit, so both give port 0.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, OpenInterfaceTest,
    ::testing::Values(
        InterfaceCase{"LowerCaseCom", "com1", {"Can Not Open Ihis Interface,Don't Support!"}, ""},
        InterfaceCase{"Empty", "", {"Can Not Open Ihis Interface,Don't Support!"}, ""},
        InterfaceCase{"HidWins", "HID and COM2", {"Open The HID Interface!", "Can not find the HID Device!"}, ""},
        InterfaceCase{"NoNumber",
                      "COMX",
                      {"Open Ihe RS232 Interface!", "Can Not Open Com0 !"},
                      "Can Not Open Com0,Please Modify The INI File to Change Com Port"},
        InterfaceCase{"MissingPort",
                      "COM99",
                      {"Open Ihe RS232 Interface!", "Can Not Open Com99 !"},
                      "Can Not Open Com99,Please Modify The INI File to Change Com Port"},
        InterfaceCase{"AnyFirstThreeCharacters",
                      "XCOM 7",
                      {"Open Ihe RS232 Interface!", "Can Not Open Com0 !"},
                      "Can Not Open Com0,Please Modify The INI File to Change Com Port"}),
    named_cases::ByName());

// Three units of one model: "Open Device" takes the first as ever, and a
// detail says which it took and which others match; a USB port path picks one.
TEST(OpenDeviceTest, TheFirstOfSeveralMatchingUnitsOpensAndADetailNamesTheOthers) {
    FakeHidrawRoot root;
    root.Activate();
    // Unit numbers start at 0 but port suffixes at 1: unit 2 has serial SN-2 and sits on port
    // 1-4.3.
    for (unsigned unit = 0; unit < 3; ++unit) {
        devsim::FakeHidrawRoot::Entry entry;
        entry.number = unit;
        entry.vendorId = CARD_VENDOR_ID;
        entry.productId = 75;
        entry.reportDescriptor = FakeHidrawRoot::VendorDescriptor(9, 36);
        entry.serialNumber = "SN-" + std::to_string(unit);
        entry.usbPort = "1-4." + std::to_string(unit + 1);
        root.AddDevice(entry);
    }
    const auto node = [&root](int unit) { return (root.Path() / "dev" / ("hidraw" + std::to_string(unit))).string(); };
    DialogHarness harness({HidEntry("TR3000", CARD_VENDOR_ID, 75)});
    harness.dialog->OnOpenDevice();
    EXPECT_EQ(harness.view.Log(), (Lines{"Open The HID Interface!", "Find the HID Device OK!"}));
    EXPECT_EQ(harness.dialog->OpenDevicePath(), node(0));
    EXPECT_EQ(harness.view.Details(),
              (Lines{"3 attached units match this entry; opened " + node(0) + " (serial SN-0, USB port 1-4.1); the others: " +
                     node(1) + " (serial SN-1, USB port 1-4.2), " + node(2) + " (serial SN-2, USB port 1-4.3)"}));
    harness.dialog->OnCloseDevice();

    // The last field is the USB port path; the empty fields set no condition, so only unit 2 fits.
    harness.dialog->SetDeviceChoice({"", "", "1-4.3"});
    harness.dialog->OnOpenDevice();
    EXPECT_EQ(harness.dialog->OpenDevicePath(), node(2));
    EXPECT_EQ(harness.view.Details().size(), 1U);  // one unit matches now: nothing to say
}

// COM1 names a USB adapter by its IDs; two such adapters are two units.
TEST(OpenDeviceTest, AComPortMappedToAdapterIdsOpensTheFirstAdapterAndNamesTheOther) {
    FakeHidrawRoot root;
    root.Activate();
    // Each pseudo-terminal stands behind one adapter, so opening ttyUSB0 or ttyUSB1 reaches a
    // working terminal. Both must outlive the opens below.
    Pty first;
    Pty second;
    UsbSerialAdapter{"ttyUSB0", "1-1", "0403:6001", "FT-A", first.SlavePath()}.AddTo(root.Path());
    UsbSerialAdapter{"ttyUSB1", "1-2", "0403:6001", "FT-B", second.SlavePath()}.AddTo(root.Path());
    const std::string dev = (root.Path() / "dev").string();
    // The second argument maps port number 1 to a pair of IDs rather than to a device path, so
    // both adapters answer to COM1.
    DialogHarness harness({ComEntry("TR3000", "COM1")}, {{1, "usb:0403:6001"}});
    EXPECT_EQ(harness.dialog->MatchingUnits().size(), 2U);
    harness.dialog->OnOpenDevice();
    EXPECT_EQ(harness.dialog->LinkModeValue(), LINK_SERIAL);
    EXPECT_EQ(harness.dialog->OpenDevicePath(), dev + "/ttyUSB0");
    EXPECT_EQ(harness.view.Details(),
              (Lines{"2 attached units match this entry; opened " + dev + "/ttyUSB0 (serial FT-A, USB port 1-1); "
                     "the others: " + dev + "/ttyUSB1 (serial FT-B, USB port 1-2)"}));
    harness.dialog->OnCloseDevice();

    // The middle field selects by serial number.
    harness.dialog->SetDeviceChoice({"", "FT-B", ""});
    harness.dialog->OnOpenDevice();
    EXPECT_EQ(harness.dialog->OpenDevicePath(), dev + "/ttyUSB1");
    harness.dialog->OnCloseDevice();
    // No adapter sits at 1-7. The choice is a firm condition, so the open fails instead of falling
    // back to the first match.
    harness.dialog->SetDeviceChoice({"", "", "1-7"});
    harness.dialog->OnOpenDevice();
    EXPECT_EQ(harness.dialog->LinkModeValue(), LINK_NONE);
    EXPECT_EQ(harness.view.Details().back(),
              "COM1: no serial port of a USB adapter 0403:6001 is attached at USB port 1-7");
}

TEST(OpenDeviceTest, EmptyDeviceListReportsTheUnsupportedInterface) {
    // With no entry to select, the open ends as it does for an unknown interface name.
    DialogHarness harness({});
    harness.dialog->OnOpenDevice();
    EXPECT_EQ(harness.view.Log(), (Lines{"Can Not Open Ihis Interface,Don't Support!"}));
}

// Unlike a refused command, a refused close still writes the separator and puts the controls in
// the no-device state.
TEST(CloseDeviceTest, NothingOpenSaysSoAndStillSetsTheNoDeviceLayout) {
    DialogHarness harness({ComEntry("TR3000", "COM1")});
    harness.dialog->OnCloseDevice();
    EXPECT_EQ(harness.view.Log(), (Lines{"Please open device first!", LOG_SEPARATOR}));
    EXPECT_EQ(harness.view.Enabled(IDC_OPEN_DEVICE), true);
}

// The window follows a unit from its open to its close by these results
// alone, whoever closed it: Close Device, or the unit going away.
TEST(CloseDeviceTest, AClosedUnitEndsWithTheResultClose) {
    SerialDialog serial;
    ASSERT_EQ(serial.view.Results().back().operation, Operation::Open);
    serial.dialog.OnCloseDevice();
    EXPECT_EQ(serial.view.Results().back().operation, Operation::Close);

    FakeHidrawRoot root;
    root.Activate();
    FakeHidrawRoot::Device* device = root.AddDevice(0, CARD_VENDOR_ID, 75, FakeHidrawRoot::VendorDescriptor(9, 36));
    DialogHarness hid({HidEntry("TR3000", CARD_VENDOR_ID, 75)});
    // The watch must run before the unplug, since WaitForLoss depends on what it reports.
    hid.dialog->WatchUnits();
    hid.dialog->OnOpenDevice();
    ASSERT_EQ(hid.dialog->LinkModeValue(), LINK_HID);
    device->Unplug();
    const std::optional<std::string> loss = hid.view.WaitForLoss();
    ASSERT_TRUE(loss);
    // Noticing the loss does not close the unit by itself. The test plays the window's part and
    // hands the loss text to OnDeviceLost, which closes the unit and passes the text on as the
    // reason in the result.
    ASSERT_EQ(hid.dialog->OnDeviceLost(*loss), CTestDlg::LossHandling::Closed);
    const OperationResult closed = hid.view.Results().back();
    EXPECT_EQ(closed.operation, Operation::Close);
    EXPECT_EQ(closed.reason, *loss);
}

TEST(CloseDeviceTest, ClosingTheWindowClosesTheOpenPort) {
    // The dialog stays alive to the end of the test, so it is OnSysCommand and not a destructor
    // that must release the port.
    auto serial = std::make_unique<SerialDialog>();
    EXPECT_TRUE(serial->dialog.OnSysCommand(SC_CLOSE));
    // The port is free again: a second program can take it.
    CSerialPort other;
    // Mapping port 1 to the same terminal makes Open(1, 2400) ask for the very device the dialog
    // held; 1 is the success value.
    other.SetPortMap({{1, serial->pty.SlavePath()}});
    EXPECT_EQ(other.Open(1, 2400), 1);
}

}  // namespace
