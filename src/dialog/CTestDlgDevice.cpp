// Open Device and Close Device, and which of the attached units they take.
#include <string>

#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "base/ControlIds.h"
#include "dialog/DeviceSession.h"

namespace {

// Every COM entry is opened at this one speed; nothing in the entry can change it.
constexpr int SERIAL_OPEN_BAUD = 2400;

// The port goes in once, between the two texts: "Com", 3 and " Is Opened!" give "Com3 Is Opened!".
// A message that names the port twice has to append the second number itself.
std::string WithPort(const char* before, int port, const char* after) {
    return before + std::to_string(port) + after;
}

}  // namespace

void CTestDlg::SetDeviceChoice(DeviceChoice choice) { m_session->SetChoice(std::move(choice)); }

std::vector<AttachedDevice> CTestDlg::MatchingUnits() {
    const DeviceEntry* entry = m_session->SelectedEntry();
    return entry == nullptr ? std::vector<AttachedDevice>() : m_session->MatchingUnits(*entry);
}

std::string CTestDlg::SelectedModel() {
    const DeviceEntry* entry = m_session->SelectedEntry();
    return entry == nullptr ? std::string() : entry->model;
}

bool CTestDlg::WaitForDevice(std::chrono::milliseconds patience) {
    const DeviceEntry* entry = m_session->SelectedEntry();
    return entry != nullptr && m_session->WaitFor(*entry, patience);
}

// Empty parts are left out together with their punctuation: node N with serial A1 and USB port 1-2
// gives "N (serial A1, USB port 1-2)", with the port alone "N (USB port 1-2)", and with neither
// just "N".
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
    m_states.Detail(std::to_string(units.size()) + " attached units match this entry; opened " + openedText +
                    "; the others: " + others);
}

void CTestDlg::OnOpenDevice() {
    UpdateData(true);
    const DeviceEntry* selected = m_session->SelectedEntry();
    if (selected == nullptr) {
        AppendLog("Can Not Open Ihis Interface,Don't Support!");
        m_session->SetMode(LINK_NONE);
        PostResult(Operation::Open, Outcome::NotFound, "the device list has no such entry");
        return;
    }
    const DeviceEntry& entry = *selected;
    if (DeviceSession::IsHidEntry(entry)) {
        OpenHidDevice(entry);
    } else if (DeviceSession::IsComEntry(entry)) {
        OpenSerialDevice(entry);
    } else {
        AppendLog("Can Not Open Ihis Interface,Don't Support!");
        m_session->SetMode(LINK_NONE);
        PostResult(Operation::Open, Outcome::NotFound, "the entry's interface is neither HID nor COM");
    }
}

void CTestDlg::OpenHidDevice(const DeviceEntry& entry) {
    AppendLog("Open The HID Interface!");
    const std::vector<AttachedDevice> units = m_session->MatchingUnits(entry);
    if (m_session->OpenHid(entry, units)) {
        AppendLog("Find the HID Device OK!");
        DetailOtherUnits(units, m_session->OpenedPath());
        EnableControls(LINK_HID);
        EnableControls(HidLayoutOf(DeviceSession::FirmwareOf(entry)));
        UnitOpened({entry.model, m_session->OpenedPath(), {}, m_session->OpenedUnit().serial});
    } else {
        AppendLog("Can not find the HID Device!");
        const std::string reason = m_session->Hid().LastOpenFailure().reason;
        m_states.Detail(reason);
        EnableControls(LINK_NONE);
        PostResult(Operation::Open, Outcome::NotFound, reason);
    }
}

void CTestDlg::OpenSerialDevice(const DeviceEntry& entry) {
    AppendLog("Open Ihe RS232 Interface!");
    const int comPort = DeviceSession::ComPortNumber(entry.interfaceName);
    m_session->SetComPort(comPort);
    const std::vector<AttachedDevice> units = m_session->MatchingUnits(entry);
    m_session->Serial().Close();
    if (m_session->Serial().Open(comPort, SERIAL_OPEN_BAUD)) {
        DetailOtherUnits(units, m_session->Serial().DeviceOf(comPort));
        ShowBox(WithPort("Com", comPort, " Is Opened, Please Connect UPS To Com") + std::to_string(comPort),
                APP_CAPTION);
        AppendLog(WithPort("Com", comPort, " Is Opened!"));
        m_session->SetMode(LINK_SERIAL);
        EnableControls(LINK_SERIAL);
        UnitOpened({entry.model, m_session->Serial().DeviceOf(comPort), WithPort("COM", comPort, ""), {}});
    } else {
        const std::string reason = m_session->SerialOpenFailure(units);
        ShowBox(WithPort("Can Not Open Com", comPort, ",Please Modify The INI File to Change Com Port"),
                APP_CAPTION, reason);
        AppendLog(WithPort("Can Not Open Com", comPort, " !"));
        m_states.Detail(reason);
        m_session->SetMode(LINK_NONE);
        EnableControls(LINK_NONE);
        PostResult(Operation::Open, Outcome::NotFound, reason);
    }
}

std::string CTestDlg::OpenDevicePath() const { return m_session->OpenedPath(); }

void CTestDlg::OnCloseDevice() {
    const LinkMode mode = m_session->Mode();
    if (mode == LINK_HID) {
        m_session->Hid().Close();
        AppendLog("Close HID UPS OK!");
    } else if (mode == LINK_SERIAL) {
        m_session->Serial().Close();
        AppendLog("Close Serial UPS OK!");
        if (const LinkFault fault = m_session->Serial().LastCloseFault(); fault.kind != LinkFault::Kind::None) {
            m_states.Detail("what was written to the port did not drain before it closed (" + fault.Describe() +
                            "); the rest was thrown away");
        }
    } else {
        AppendLog("Please open device first!");
    }
    m_openUnit.reset();
    EnableControls(LINK_NONE);
    AppendLog(LOG_SEPARATOR);
    PostResult(Operation::Close, Outcome::Succeeded);
}
