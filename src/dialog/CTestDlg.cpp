#include "dialog/CTestDlg.h"

#include <cstring>
#include <filesystem>
#include <utility>

#include "dialog/AppText.h"
#include "dialog/ControlIds.h"

namespace {

struct ControlState {
    int id;
    bool enable;
};

// The enable calls of each control layout, in the order they are made.
const std::vector<ControlState>& LayoutCalls(int layout) {
    using namespace ctl;
    static const std::vector<ControlState> layouts[] = {
        {{IDC_OPEN_DEVICE, true}, {IDC_DEVICE_COMBO, true}, {IDC_CLOSE_DEVICE, false},
         {IDC_SEND_COMMAND, false}, {IDC_BEGIN_AUTO_SEND, false}, {IDC_UPS_SELECT_FILE, false},
         {IDC_USB_SELECT_FILE, false}, {IDC_UPS_UPDATE, false}, {IDC_USB_UPDATE, false},
         {IDC_PROTECT_SECTION, false}, {IDC_UPS_PROGRESS, false}},
        {{IDC_OPEN_DEVICE, false}, {IDC_DEVICE_COMBO, false}, {IDC_CLOSE_DEVICE, true},
         {IDC_SEND_COMMAND, true}, {IDC_BEGIN_AUTO_SEND, true}, {IDC_UPS_SELECT_FILE, true},
         {IDC_USB_SELECT_FILE, true}, {IDC_PROTECT_SECTION, true}, {IDC_UPS_PROGRESS, true}},
        {{IDC_OPEN_DEVICE, false}, {IDC_DEVICE_COMBO, false}, {IDC_CLOSE_DEVICE, true},
         {IDC_SEND_COMMAND, true}, {IDC_BEGIN_AUTO_SEND, true}, {IDC_UPS_SELECT_FILE, true},
         {IDC_PROTECT_SECTION, true}, {IDC_UPS_PROGRESS, true}},
        {{IDC_OPEN_DEVICE, false}, {IDC_DEVICE_COMBO, false}, {IDC_CLOSE_DEVICE, true},
         {IDC_SEND_COMMAND, true}, {IDC_BEGIN_AUTO_SEND, true}, {IDC_UPS_SELECT_FILE, false},
         {IDC_USB_SELECT_FILE, true}, {IDC_UPS_PROGRESS, false}, {IDC_PROTECT_SECTION, false}},
    };
    return layouts[layout];
}

constexpr const char* PRESET_TEXTS[PRESET_COUNT] = {
    "Q1\r", "Lf ?\r", "Bl ?\r", "V\r", "V2\r", "V3\r", "BTUN\r",
    "Si ?\r", "BRR\r", "UAS\r", "CF\r", "CF2\r", "FWV\r"};

// The framework's text for an edit box that holds too many characters.
std::string TooManyCharactersText(int maxChars) {
    return "Please enter no more than " + std::to_string(maxChars) + " characters.";
}

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

CTestDlg::CTestDlg(DialogView& view) : m_view(view), m_clock(LocalTimeNow) {
    m_image.SetMessageSink([this](const std::string& text) { m_view.MessageBox(text, APP_CAPTION); });
}

// No worker outlives the dialog, however it ends.
CTestDlg::~CTestDlg() { StopWorkers(); }

// The check boxes bound to fields, in the order the exchange visits them.
std::vector<std::pair<int, int CTestDlg::*>> CTestDlg::CheckBindings() {
    using namespace ctl;
    return {{IDC_CHK_Q1, &CTestDlg::m_chkQ1},   {IDC_CHK_BL, &CTestDlg::m_chkBl},
            {IDC_CHK_BRR, &CTestDlg::m_chkBrr}, {IDC_CHK_BTUN, &CTestDlg::m_chkBtun},
            {IDC_CHK_LF, &CTestDlg::m_chkLf},   {IDC_CHK_V, &CTestDlg::m_chkV},
            {IDC_CHK_V2, &CTestDlg::m_chkV2},   {IDC_CHK_V3, &CTestDlg::m_chkV3},
            {IDC_ADD_CR, &CTestDlg::m_addCr},   {IDC_CHK_SI, &CTestDlg::m_chkSi},
            {IDC_CHK_UAS, &CTestDlg::m_chkUas}, {IDC_CHK_CF, &CTestDlg::m_chkCf},
            {IDC_CHK_CF2, &CTestDlg::m_chkCf2}, {IDC_CHK_FWV, &CTestDlg::m_chkFwv}};
}

bool CTestDlg::OnInitDialog() {
    UpdateData(false);
    FillPresets();
    LoadDeviceList();
    m_logFile.Close();
    m_updating = 0;
    m_cancelUpdate = 0;
    m_autoSendStop = true;
    m_linkMode = LINK_NONE;
    m_comPort = 0;
    return true;
}

bool CTestDlg::UpdateData(bool saveAndValidate) {
    const auto checks = CheckBindings();
    if (!saveAndValidate) {
        for (const auto& [id, field] : checks) {
            m_view.SetCheck(id, this->*field != 0);
        }
        m_view.SetCheck(ctl::IDC_PROTECT_SECTION, m_protectSection != 0);
        m_view.LimitText(ctl::IDC_COMMAND_EDIT, COMMAND_MAX_CHARS);
        m_view.SetControlText(ctl::IDC_COMMAND_EDIT, m_command);
        return true;
    }
    std::string command = m_view.GetControlText(ctl::IDC_COMMAND_EDIT);
    if (command.size() > static_cast<std::size_t>(COMMAND_MAX_CHARS)) {
        m_view.MessageBox(TooManyCharactersText(COMMAND_MAX_CHARS), APP_CAPTION);
        return false;
    }
    std::vector<int> values;
    for (const auto& [id, field] : checks) {
        values.push_back(m_view.GetCheck(id) ? 1 : 0);
    }
    const int protect = m_view.GetCheck(ctl::IDC_PROTECT_SECTION) ? 1 : 0;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        this->*checks[i].second = values[i];
    }
    m_protectSection = protect;
    m_command = std::move(command);
    return true;
}

void CTestDlg::EnableControls(int layout) {
    if (layout < LINK_NONE || layout > LINK_CARD) {
        return;
    }
    for (const auto& [id, enable] : LayoutCalls(layout)) {
        m_view.EnableControl(id, enable);
    }
}

void CTestDlg::AppendLog(std::string_view line) { m_view.AppendLog(std::string(line)); }

bool CTestDlg::OnSysCommand(unsigned id) {
    if ((id & 0xFFF0U) == IDM_ABOUTBOX) {
        m_view.ShowAboutBox();
        return false;
    }
    if (id == SC_CLOSE) {
        CloseDialog();
        return true;
    }
    return false;
}

void CTestDlg::StopWorkers() {
    m_closing = true;
    m_autoSendStop = true;
    m_abortTransfer = true;
    WakePauses();
    m_view.ReleaseWorkers();
    JoinWorkers();
}

void CTestDlg::JoinWorkers() {
    for (std::thread* worker : {&m_receiveThread, &m_autoSendThread, &m_updateThread, &m_serialUpdateThread}) {
        if (worker->joinable()) {
            worker->join();
        }
    }
}

void CTestDlg::CloseDialog() {
    StopWorkers();
    if (m_linkMode == LINK_HID) {
        m_hid.Close();
    } else if (m_linkMode == LINK_SERIAL) {
        m_serial.Close();
    }
    m_logFile.Close();
}

void CTestDlg::OnClearLog() { m_view.ClearLog(); }

void CTestDlg::FillPresets() {
    for (int i = 0; i < PRESET_COUNT; ++i) {
        CommandSlot& slot = m_presets[static_cast<std::size_t>(i)];
        slot.text.fill('\0');
        std::memcpy(slot.text.data(), PRESET_TEXTS[i], std::strlen(PRESET_TEXTS[i]));
        slot.enable = 1;
    }
}

void CTestDlg::LoadDeviceList() {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    DeviceList list = LoadDeviceListFile(directory / "UPSDeviceList.ini");
    m_devices = std::move(list.entries);
    m_serial.SetPortMap(std::move(list.comPorts));
    for (const DeviceEntry& entry : m_devices) {
        m_view.AddDeviceItem(entry.model);
    }
    if (!m_devices.empty()) {
        m_view.SelectDevice(0);
    }
}
