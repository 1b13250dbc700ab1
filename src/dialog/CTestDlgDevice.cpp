// Open Device and Close Device, and which of the attached units they take.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "dialog/ControlIds.h"
#include "link/HidrawEnumeration.h"

namespace {

constexpr int SERIAL_OPEN_BAUD = 2400;

bool IsCard(const DeviceEntry& entry) {
    return entry.vid == CARD_VENDOR_ID && (entry.pid == 128 || entry.pid == 129);
}

// The port number that starts at the fourth character, as strtol reads it.
int ComPortNumber(const std::string& interfaceName) {
    if (interfaceName.size() <= 3) {
        return 0;
    }
    const long value = std::strtol(interfaceName.c_str() + 3, nullptr, 10);
    if (value > INT32_MAX || value < INT32_MIN) {
        return 0;
    }
    return static_cast<int>(value);
}

std::string WithPort(const char* before, int port, const char* after) {
    return before + std::to_string(port) + after;
}

bool IsHidEntry(const DeviceEntry& entry) { return entry.interfaceName.find("HID") != std::string::npos; }
bool IsComEntry(const DeviceEntry& entry) { return entry.interfaceName.find("COM") != std::string::npos; }

// The interfaces of one USB device (a composite device) are one unit: its
// first stands for it, as Open tries that one first.
std::vector<AttachedDevice> OnePerUsbDevice(const std::vector<HidrawInterface>& interfaces) {
    std::vector<AttachedDevice> units;
    std::set<std::string> ports;
    for (const HidrawInterface& hid : interfaces) {
        if (hid.usbPort.empty() || ports.insert(hid.usbPort).second) {
            units.push_back(DeviceScan::FromHidraw(hid));
        }
    }
    return units;
}

bool CanOpen(const AttachedDevice& unit) { return ::access(unit.node.c_str(), R_OK | W_OK) == 0; }

}  // namespace

void CTestDlg::SetDeviceChoice(DeviceChoice choice) {
    m_hid.SetChoice({choice.path, choice.serial, choice.usbPort});
    m_serial.SetDeviceOverride(choice.path);
    m_serial.SetChoice({choice.serial, choice.usbPort});
    m_deviceChoice = std::move(choice);
}

const DeviceEntry* CTestDlg::SelectedEntry() {
    const int selected = m_view.SelectedDevice();
    if (selected < 0 || selected >= static_cast<int>(m_devices.size())) {
        return nullptr;
    }
    return &m_devices[static_cast<std::size_t>(selected)];
}

std::vector<AttachedDevice> CTestDlg::MatchingUnits() {
    const DeviceEntry* entry = SelectedEntry();
    return entry == nullptr ? std::vector<AttachedDevice>() : MatchingUnits(*entry);
}

std::vector<AttachedDevice> CTestDlg::MatchingUnits(const DeviceEntry& entry) {
    if (IsHidEntry(entry)) {
        return OnePerUsbDevice(m_hid.MatchingInterfaces(entry.vid, entry.pid));
    }
    return IsComEntry(entry) ? m_serial.Candidates(ComPortNumber(entry.interfaceName)) : std::vector<AttachedDevice>();
}

bool CTestDlg::WaitForDevice(std::chrono::milliseconds patience) {
    const DeviceEntry* entry = SelectedEntry();
    if (entry == nullptr) {
        return false;
    }
    // Device nodes appear in dev/; a named path or a COM port's device may
    // live elsewhere (/dev/pts, /dev/serial/by-path).
    std::vector<std::filesystem::path> folders{HidrawRoot() / "dev"};
    const std::string named = !m_deviceChoice.path.empty() ? m_deviceChoice.path
                              : IsComEntry(*entry)          ? m_serial.MappingOf(ComPortNumber(entry->interfaceName))
                                                            : std::string();
    if (!named.empty() && !SerialPortChoice::AdapterIds(named)) {
        folders.push_back(std::filesystem::path(named).parent_path());
    }
    return m_arrival.WaitUntil(folders, std::chrono::steady_clock::now() + patience, [this, entry] {
        const std::vector<AttachedDevice> units = MatchingUnits(*entry);
        return std::any_of(units.begin(), units.end(), CanOpen);
    });
}

std::string CTestDlg::UnitText(const AttachedDevice& unit) {
    std::string about;
    if (!unit.serial.empty()) {
        about = "serial " + unit.serial;
    }
    if (!unit.usbPort.empty()) {
        about += (about.empty() ? "" : ", ") + std::string("USB port ") + unit.usbPort;
    }
    return unit.node.string() + (about.empty() ? "" : " (" + about + ")");
}

void CTestDlg::DetailOtherUnits(const std::vector<AttachedDevice>& units, const std::string& opened) {
    if (units.size() < 2) {
        return;
    }
    std::string openedText = opened;
    std::string others;
    for (const AttachedDevice& unit : units) {
        if (unit.node == opened) {
            openedText = UnitText(unit);
        } else {
            others += (others.empty() ? "" : ", ") + UnitText(unit);
        }
    }
    m_events.Detail(std::to_string(units.size()) + " attached units match this entry; opened " + openedText +
                    "; the others: " + others);
}

void CTestDlg::OnOpenDevice() {
    UpdateData(true);
    const DeviceEntry* selected = SelectedEntry();
    if (selected == nullptr) {
        AppendLog("Can Not Open Ihis Interface,Don't Support!");
        m_linkMode = LINK_NONE;
        PostResult("open", Outcome::NotFound, "the device list has no such entry");
        return;
    }
    const DeviceEntry& entry = *selected;
    if (IsHidEntry(entry)) {
        OpenHidDevice(entry);
    } else if (IsComEntry(entry)) {
        OpenSerialDevice(entry);
    } else {
        AppendLog("Can Not Open Ihis Interface,Don't Support!");
        m_linkMode = LINK_NONE;
        PostResult("open", Outcome::NotFound, "the entry's interface is neither HID nor COM");
    }
}

void CTestDlg::OpenHidDevice(const DeviceEntry& entry) {
    AppendLog("Open The HID Interface!");
    const std::vector<AttachedDevice> units = MatchingUnits(entry);
    if (m_hid.Open(entry.vid, entry.pid) != 0) {
        AppendLog("Find the HID Device OK!");
        const std::string opened = m_hid.OpenedNode().string();
        DetailOtherUnits(units, opened);
        m_openedVid = entry.vid;
        m_openedPid = entry.pid;
        const auto unit = std::find_if(units.begin(), units.end(),
                                       [&opened](const AttachedDevice& candidate) { return candidate.node == opened; });
        m_openedUnit = unit == units.end() ? AttachedDevice{} : *unit;
        m_linkMode = LINK_HID;
        EnableControls(LINK_HID);
        EnableControls(IsCard(entry) ? LINK_CARD : LINK_HID);
        UnitOpened({entry.model, opened, {}, m_openedUnit.serial});
    } else {
        AppendLog("Can not find the HID Device!");
        const std::string reason = m_hid.LastOpenFailure().reason;
        m_events.Detail(reason);
        m_linkMode = LINK_NONE;
        EnableControls(LINK_NONE);
        PostResult("open", Outcome::NotFound, reason);
    }
}

void CTestDlg::OpenSerialDevice(const DeviceEntry& entry) {
    AppendLog("Open Ihe RS232 Interface!");
    m_comPort = ComPortNumber(entry.interfaceName);
    const std::vector<AttachedDevice> units = MatchingUnits(entry);
    m_serial.Close();
    if (m_serial.Open(m_comPort, SERIAL_OPEN_BAUD) != 0) {
        DetailOtherUnits(units, m_serial.DeviceOf(m_comPort));
        ShowBox(WithPort("Com", m_comPort, " Is Opened, Please Connect UPS To Com") + std::to_string(m_comPort),
                APP_CAPTION);
        AppendLog(WithPort("Com", m_comPort, " Is Opened!"));
        m_linkMode = LINK_SERIAL;
        EnableControls(LINK_SERIAL);
        UnitOpened({entry.model, m_serial.DeviceOf(m_comPort), WithPort("COM", m_comPort, ""), {}});
    } else {
        const OpenFailure failure = m_serial.LastOpenFailure();
        const std::string mapping = m_serial.MappingOf(m_comPort);
        const SerialPortChoice choice{m_deviceChoice.serial, m_deviceChoice.usbPort};
        // Nothing to open: the adapter IDs or the choice left no port.
        const bool narrowed = m_deviceChoice.path.empty() && (choice.Narrows() || SerialPortChoice::AdapterIds(mapping));
        const std::string reason = !failure.device.empty() ? WithPort("COM", m_comPort, " is ") + failure.reason
                                   : narrowed ? WithPort("COM", m_comPort, ": ") + choice.NoneReason(mapping, units.size())
                                              : WithPort("COM", m_comPort, " names no serial device");
        ShowBox(WithPort("Can Not Open Com", m_comPort, ",Please Modify The INI File to Change Com Port"),
                APP_CAPTION, reason);
        AppendLog(WithPort("Can Not Open Com", m_comPort, " !"));
        m_events.Detail(reason);
        m_linkMode = LINK_NONE;
        EnableControls(LINK_NONE);
        PostResult("open", Outcome::NotFound, reason);
    }
}

std::string CTestDlg::OpenDevicePath() const {
    if (m_linkMode == LINK_HID) {
        return m_hid.OpenedNode().string();
    }
    return m_linkMode == LINK_SERIAL ? m_serial.DeviceOf(m_comPort) : std::string();
}

void CTestDlg::OnCloseDevice() {
    if (m_linkMode == LINK_HID) {
        m_hid.Close();
        AppendLog("Close HID UPS OK!");
    } else if (m_linkMode == LINK_SERIAL) {
        m_serial.Close();
        AppendLog("Close Serial UPS OK!");
        if (const LinkFault fault = m_serial.LastCloseFault(); fault.kind != LinkFault::Kind::None) {
            m_events.Detail("what was written to the port did not drain before it closed (" + fault.Describe() +
                            "); the rest was thrown away");
        }
    } else {
        AppendLog("Please open device first!");
    }
    m_openUnit.reset();
    EnableControls(LINK_NONE);
    AppendLog(LOG_SEPARATOR);
}
