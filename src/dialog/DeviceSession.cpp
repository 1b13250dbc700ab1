#include "dialog/DeviceSession.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "link/HidrawEnumeration.h"
#include "link/SerialPortChoice.h"

namespace {

// The interfaces of one USB device (a composite device) are one unit: its
// first stands for it, as Open tries that one first.
std::vector<AttachedDevice> OnePerUsbDevice(const std::vector<HidrawInterface>& interfaces) {
    std::vector<AttachedDevice> units;
    std::set<std::string> ports;
    for (const HidrawInterface& hid : interfaces) {
        // A repeated port is another interface of a unit already listed; an unknown port cannot be
        // compared, so its interface stands alone. Ports "1-2", "1-2" and "" give two units.
        if (hid.usbPort.empty() || ports.insert(hid.usbPort).second) {
            units.push_back(DeviceScan::FromHidraw(hid));
        }
    }
    return units;
}

// A node can exist before this user may read and write it; WaitFor goes on waiting until both are
// allowed.
bool CanOpen(const AttachedDevice& unit) { return ::access(unit.node.c_str(), R_OK | W_OK) == 0; }

std::string WithPort(const char* before, int port, const char* after) {
    return before + std::to_string(port) + after;
}

}  // namespace

bool DeviceSession::IsHidEntry(const DeviceEntry& entry) { return entry.interfaceName.find("HID") != std::string::npos; }

bool DeviceSession::IsComEntry(const DeviceEntry& entry) { return entry.interfaceName.find("COM") != std::string::npos; }

FirmwareKind DeviceSession::FirmwareOf(const DeviceEntry& entry) {
    const bool card = entry.vid == CARD_VENDOR_ID && (entry.pid == 128 || entry.pid == 129);
    return card ? FirmwareKind::Card : FirmwareKind::Ups;
}

// The port number that starts at the fourth character, as strtol reads it.
int DeviceSession::ComPortNumber(const std::string& interfaceName) {
    if (interfaceName.size() <= 3) {
        return 0;
    }
    // "COM12" gives 12, and "COMx" gives 0 as there are no digits to read.
    const long value = std::strtol(interfaceName.c_str() + 3, nullptr, 10);
    // Refuses a number that would not fit the int returned, such as 3000000000.
    if (value > INT32_MAX || value < INT32_MIN) {
        return 0;
    }
    return static_cast<int>(value);
}

void DeviceSession::SetDevices(std::vector<DeviceEntry> devices) {
    m_devices = std::move(devices);
    m_selected = m_devices.empty() ? -1 : 0;
}

void DeviceSession::Select(int index) {
    m_selected = index >= 0 && index < static_cast<int>(m_devices.size()) ? index : -1;
}

const DeviceEntry* DeviceSession::SelectedEntry() const {
    return m_selected < 0 ? nullptr : &m_devices[static_cast<std::size_t>(m_selected)];
}

bool DeviceSession::LinkOpen() const {
    // In serial mode the mode alone counts as open; the HID link is asked itself.
    return (m_linkMode == LINK_HID && m_hid.IsOpen()) || m_linkMode == LINK_SERIAL;
}

std::string DeviceSession::OpenedPath() const {
    if (m_linkMode == LINK_HID) {
        return m_hid.OpenedNode().string();
    }
    return m_linkMode == LINK_SERIAL ? m_serial.DeviceOf(m_comPort) : std::string();
}

void DeviceSession::SetChoice(DeviceChoice choice) {
    m_hid.SetChoice({choice.path, choice.serial, choice.usbPort});
    m_serial.SetDeviceOverride(choice.path);
    m_serial.SetChoice({choice.serial, choice.usbPort});
    // Moved last, since the calls above still read its fields.
    m_deviceChoice = std::move(choice);
}

std::vector<AttachedDevice> DeviceSession::MatchingUnits(const DeviceEntry& entry) {
    if (IsHidEntry(entry)) {
        return OnePerUsbDevice(m_hid.MatchingInterfaces(entry.vid, entry.pid));
    }
    return IsComEntry(entry) ? m_serial.Candidates(ComPortNumber(entry.interfaceName)) : std::vector<AttachedDevice>();
}

bool DeviceSession::WaitFor(const DeviceEntry& entry, std::chrono::milliseconds patience) {
    // Device nodes appear in dev/; a named path or a COM port's device may
    // live elsewhere (/dev/pts, /dev/serial/by-path).
    std::vector<std::filesystem::path> folders{HidrawRoot() / "dev"};
    const std::string named = !m_deviceChoice.path.empty() ? m_deviceChoice.path
                              : IsComEntry(entry)           ? m_serial.MappingOf(ComPortNumber(entry.interfaceName))
                                                            : std::string();
    // A mapping that gives adapter IDs is no path and has no folder to watch;
    // /dev/serial/by-path/x adds /dev/serial/by-path.
    if (!named.empty() && !SerialPortChoice::AdapterIds(named)) {
        folders.push_back(std::filesystem::path(named).parent_path());
    }
    return m_arrival.WaitUntil(folders, std::chrono::steady_clock::now() + patience, [this, &entry] {
        const std::vector<AttachedDevice> units = MatchingUnits(entry);
        return std::any_of(units.begin(), units.end(), CanOpen);
    });
}

bool DeviceSession::OpenHid(const DeviceEntry& entry, const std::vector<AttachedDevice>& units) {
    if (!m_hid.Open(entry.vid, entry.pid)) {
        // The opened IDs and unit keep the values of the last open that worked.
        m_linkMode = LINK_NONE;
        return false;
    }
    const std::string opened = m_hid.OpenedNode().string();
    m_openedVid = entry.vid;
    m_openedPid = entry.pid;
    const auto unit = std::find_if(units.begin(), units.end(),
                                   [&opened](const AttachedDevice& candidate) { return candidate.node == opened; });
    // If the unit is left empty here, ReopenHid falls back to the original choice.
    m_openedUnit = unit == units.end() ? AttachedDevice{} : *unit;
    m_linkMode = LINK_HID;
    return true;
}

std::string DeviceSession::SerialOpenFailure(const std::vector<AttachedDevice>& units) const {
    const OpenFailure failure = m_serial.LastOpenFailure();
    const std::string mapping = m_serial.MappingOf(m_comPort);
    const SerialPortChoice choice{m_deviceChoice.serial, m_deviceChoice.usbPort};
    // Nothing to open: the adapter IDs or the choice left no port.
    const bool narrowed = m_deviceChoice.path.empty() && (choice.Narrows() || SerialPortChoice::AdapterIds(mapping));
    // A failure that names its device comes first, with its own reason; the other two texts are
    // for when none is named. m_comPort must already hold the entry's port.
    return !failure.device.empty() ? WithPort("COM", m_comPort, " is ") + failure.reason
           : narrowed              ? WithPort("COM", m_comPort, ": ") + choice.NoneReason(mapping, units.size())
                                   : WithPort("COM", m_comPort, " names no serial device");
}

void DeviceSession::SetLinkTraffic(LinkTraffic* traffic) {
    m_hid.SetTraffic(traffic);
    m_serial.SetTraffic(traffic);
}

void DeviceSession::WatchForLoss(const LinkLossWatch::OnLoss& onLoss) {
    m_hid.WatchForLoss(onLoss);
    m_serial.WatchForLoss(onLoss);
}

bool DeviceSession::Lost() const {
    return (m_linkMode == LINK_HID && m_hid.Lost()) || (m_linkMode == LINK_SERIAL && m_serial.Lost());
}

void DeviceSession::CloseLink() {
    // The mode is left as it was, so after a serial link is closed LinkOpen() stays true until the
    // caller sets another mode.
    if (m_linkMode == LINK_HID) {
        m_hid.Close();
    } else if (m_linkMode == LINK_SERIAL) {
        m_serial.Close();
    }
}

std::optional<std::string> DeviceSession::ReopenHid(std::chrono::steady_clock::time_point deadline) {
    m_hid.Close();
    // The same unit, whatever node it gets when it is back: by its serial
    // number or its USB port, else as it was chosen.
    const DeviceChoice original = m_deviceChoice;
    CHidDevice::Choice same{original.path, original.serial, original.usbPort};
    if (!m_openedUnit.serial.empty() || !m_openedUnit.usbPort.empty()) {
        same = CHidDevice::Choice{{}, m_openedUnit.serial, m_openedUnit.usbPort};
    }
    m_hid.SetChoice(same);
    // The wait's result is not needed: the open below is tried in any case and decides whether a
    // node is returned.
    m_arrival.WaitUntil({HidrawRoot() / "dev"}, deadline,
                        [this] { return !m_hid.MatchingInterfaces(m_openedVid, m_openedPid).empty(); });
    std::optional<std::string> node;
    if (m_hid.Open(m_openedVid, m_openedPid)) {
        node = m_hid.OpenedNode().string();
    }
    // Put back after a failed open as well, so the narrowed choice does not affect later opens.
    m_hid.SetChoice({original.path, original.serial, original.usbPort});
    return node;
}

void DeviceSession::InterruptWaits() { m_arrival.Interrupt(); }

void DeviceSession::CutLinkWaits(bool cut) {
    m_hid.CutWaits(cut);
    m_serial.CutWaits(cut);
}

void DeviceSession::InterruptLinks() {
    m_hid.Interrupt();
    m_serial.Interrupt();
}
