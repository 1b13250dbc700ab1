#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FakeHidrawRoot.h"
#include "Pty.h"
#include "RecordingView.h"
#include "TempDir.h"
#include "config/DeviceEntry.h"
#include "dialog/CTestDlg.h"

// A dialog started in a temporary working directory with a device list of
// the test's making, through a recording view.
class DialogHarness {
public:
    // Writes UPSDeviceList.ini with these entries (and COMPORTS lines for
    // serial entries that name a device path) and starts the dialog.
    explicit DialogHarness(const std::vector<DeviceEntry>& entries,
                           const std::vector<std::pair<int, std::string>>& comPorts = {});
    ~DialogHarness();

    // Puts these bytes in the directory's tmp.bin, as a preparation would.
    void WriteImage(const std::vector<unsigned char>& image) const;

    TempDir dir;
    RecordingView view;
    std::unique_ptr<CTestDlg> dialog;

private:
    std::unique_ptr<ScopedCurrentDir> m_cwd;
};

// An entry for a HID device or a COM port.
DeviceEntry HidEntry(const std::string& model, int vid, int pid);
DeviceEntry ComEntry(const std::string& model, const std::string& interfaceName);

// A dialog that has opened a UPS over HID on a fake hidraw root; the test
// plays the device on `device`.
class HidDialog {
public:
    explicit HidDialog(const std::string& model = "TR3000", int pid = 75, int inputLength = 9,
                       int outputLength = 36);

    FakeHidrawRoot root;
    FakeHidrawRoot::Device* device;
    DialogHarness harness;
    RecordingView& view;
    CTestDlg& dialog;
};

// A dialog that has opened COM1, a pseudo-terminal; the test plays the UPS
// on `pty`. LineSpeed() is the baud rate the dialog left the port at.
class SerialDialog {
public:
    explicit SerialDialog(const std::string& model = "TR3000");
    int LineSpeed() const;

    Pty pty;
    // Opened before the dialog takes the port: keeps the line's state across
    // the dialog's reopening and shows its settings.
    UniqueFd line;
    DialogHarness harness;
    RecordingView& view;
    CTestDlg& dialog;
};
