// Open Device and Close Device.
#include <cstdlib>
#include <string>

#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "dialog/ControlIds.h"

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

}  // namespace

void CTestDlg::SetDeviceChoice(DeviceChoice choice) {
    m_hid.SetChoice({choice.path, choice.serial});
    m_serial.SetDeviceOverride(choice.path);
}

void CTestDlg::OnOpenDevice() {
    UpdateData(true);
    const int selected = m_view.SelectedDevice();
    if (selected < 0 || selected >= static_cast<int>(m_devices.size())) {
        AppendLog("Can Not Open Ihis Interface,Don't Support!");
        m_linkMode = LINK_NONE;
        PostResult("open", Outcome::NotFound, "the device list has no such entry");
        return;
    }
    const DeviceEntry& entry = m_devices[static_cast<std::size_t>(selected)];
    if (entry.interfaceName.find("HID") != std::string::npos) {
        OpenHidDevice(entry);
    } else if (entry.interfaceName.find("COM") != std::string::npos) {
        OpenSerialDevice(entry);
    } else {
        AppendLog("Can Not Open Ihis Interface,Don't Support!");
        m_linkMode = LINK_NONE;
        PostResult("open", Outcome::NotFound, "the entry's interface is neither HID nor COM");
    }
}

void CTestDlg::OpenHidDevice(const DeviceEntry& entry) {
    AppendLog("Open The HID Interface!");
    if (m_hid.Open(entry.vid, entry.pid) != 0) {
        AppendLog("Find the HID Device OK!");
        m_linkMode = LINK_HID;
        EnableControls(LINK_HID);
        EnableControls(IsCard(entry) ? LINK_CARD : LINK_HID);
        PostResult("open", Outcome::Succeeded);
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
    m_serial.Close();
    if (m_serial.Open(m_comPort, SERIAL_OPEN_BAUD) != 0) {
        ShowBox(WithPort("Com", m_comPort, " Is Opened, Please Connect UPS To Com") + std::to_string(m_comPort),
                APP_CAPTION);
        AppendLog(WithPort("Com", m_comPort, " Is Opened!"));
        m_linkMode = LINK_SERIAL;
        EnableControls(LINK_SERIAL);
        PostResult("open", Outcome::Succeeded);
    } else {
        ShowBox(WithPort("Can Not Open Com", m_comPort, ",Please Modify The INI File to Change Com Port"),
                APP_CAPTION);
        AppendLog(WithPort("Can Not Open Com", m_comPort, " !"));
        const OpenFailure failure = m_serial.LastOpenFailure();
        const std::string reason = failure.device.empty()
                                       ? WithPort("COM", m_comPort, " names no serial device")
                                       : WithPort("COM", m_comPort, " is ") + failure.reason;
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
    EnableControls(LINK_NONE);
    AppendLog(LOG_SEPARATOR);
}
