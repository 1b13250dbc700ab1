/*
 * Builds a dialog for a test inside a temporary directory. The harness writes the device list
 * first, makes the directory current, and only then constructs and initialises the dialog. The HID
 * and serial fixtures bring up their fake device before the harness, open it through the dialog,
 * and throw when the link mode is not the expected one. Member order in these classes is therefore
 * part of how they work.
 */
#include "DialogHarness.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "SessionBench.h"
#include "config/DeviceList.h"

namespace {

// Sections are numbered from 0 and must agree with DEVICECOUNT. A port pair {1, "/dev/pts/3"}
// becomes the line COM1=/dev/pts/3.
std::string DeviceListIni(const std::vector<DeviceEntry>& entries,
                          const std::vector<std::pair<int, std::string>>& comPorts) {
    std::ostringstream ini;
    ini << "[DEVICELIST]\nDEVICECOUNT=" << entries.size() << "\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ini << "[DEVICE" << i << "]\nVID=" << entries[i].vidText << "\nPID=" << entries[i].pidText
            << "\nMODEL=" << entries[i].model << "\nINTERFACE=" << entries[i].interfaceName << "\n";
    }
    ini << "[COMPORTS]\n";
    for (const auto& [port, device] : comPorts) {
        ini << "COM" << port << "=" << device << "\n";
    }
    return ini.str();
}

}  // namespace

DialogHarness::DialogHarness(const std::vector<DeviceEntry>& entries,
                             const std::vector<std::pair<int, std::string>>& comPorts) {
    dir.Write("UPSDeviceList.ini", DeviceListIni(entries, comPorts));
    // The list must be written and the directory current before the dialog exists, as its name
    // carries no path.
    m_cwd = std::make_unique<ScopedCurrentDir>(dir.Path());
    dialog = std::make_unique<CTestDlg>(view);
    dialog->OnInitDialog();
}

void DialogHarness::WriteImage(const std::vector<unsigned char>& image) const {
    std::ofstream(dir.Path() / "tmp.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

// The dialog goes first: its workers may still write into the directory.
DialogHarness::~DialogHarness() { dialog.reset(); }

// Only the texts reach the ini file, so they are set together with the numbers: pid 75 is written
// as PID=75.
DeviceEntry HidEntry(const std::string& model, int vid, int pid) {
    DeviceEntry entry;
    entry.vid = vid;
    entry.pid = pid;
    entry.vidText = std::to_string(vid);
    entry.pidText = std::to_string(pid);
    entry.model = model;
    entry.interfaceName = "HID";
    return entry;
}

DeviceEntry ComEntry(const std::string& model, const std::string& interfaceName) {
    DeviceEntry entry = HidEntry(model, 0, 0);
    entry.interfaceName = interfaceName;
    return entry;
}

namespace {

// Activates the root as well, so the environment is set before the harness member starts the
// dialog.
FakeHidrawRoot::Device* AddUps(FakeHidrawRoot& root, int pid, int inputLength, int outputLength) {
    root.Activate();
    return root.AddDevice(0, CARD_VENDOR_ID, static_cast<std::uint32_t>(pid),
                          FakeHidrawRoot::VendorDescriptor(inputLength, outputLength));
}

}  // namespace

HidDialog::HidDialog(const std::string& model, int pid, int inputLength, int outputLength)
    : device(AddUps(root, pid, inputLength, outputLength)),
      harness({HidEntry(model, CARD_VENDOR_ID, pid)}),
      view(harness.view),
      dialog(*harness.dialog) {
    dialog.OnOpenDevice();
    // A failed opening ends the test here instead of in a later, less clear expectation.
    if (dialog.LinkModeValue() != LINK_HID) {
        throw std::runtime_error("the fake HID device did not open");
    }
}

// The slave is opened first and its path is listed as COM1, which matches the entry's interface
// name.
SerialDialog::SerialDialog(const std::string& model)
    : line(pty.OpenSlave()),
      harness({ComEntry(model, "COM1")}, {{1, pty.SlavePath()}}),
      view(harness.view),
      dialog(*harness.dialog) {
    dialog.OnOpenDevice();
    if (dialog.LinkModeValue() != LINK_SERIAL) {
        throw std::runtime_error("the pseudo-terminal did not open as COM1");
    }
}

int SerialDialog::LineSpeed() const { return LineSpeedOf(line); }
