#include "dialog/CTestDlg.h"

#include <cstring>
#include <filesystem>
#include <utility>

#include "dialog/AppText.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogTemplate.h"
#include "protocol/Q1Status.h"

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

CTestDlg::CTestDlg(DialogView& view)
    : m_view(view),
      m_viewSubscription(m_events.Subscribe(view)),
      m_trailSubscription(m_events.Subscribe(m_detailTrail)),
      m_clock(LocalTimeNow) {
    m_image.SetMessageSink([this](const std::string& text) { ShowBox(text, APP_CAPTION, ImageProblem()); });
    m_image.SetStopFlag(&m_closing);
    for (const ControlTemplate& control : MainDialogTemplate().controls) {
        m_controlEnabled[control.id] = control.enabled;
    }
}

// No worker outlives the dialog, however it ends.
CTestDlg::~CTestDlg() { StopWorkers(); }

const std::array<CTestDlg::PresetCommand, PRESET_COUNT>& CTestDlg::Presets() {
    using namespace ctl;
    static const std::array<PresetCommand, PRESET_COUNT> presets = {{
        {"Q1", "Q1\r", IDC_CHK_Q1},
        {"Lf ?", "Lf ?\r", IDC_CHK_LF},
        {"Bl ?", "Bl ?\r", IDC_CHK_BL},
        {"V", "V\r", IDC_CHK_V},
        {"V2", "V2\r", IDC_CHK_V2},
        {"V3", "V3\r", IDC_CHK_V3},
        {"BTUN", "BTUN\r", IDC_CHK_BTUN},
        {"Si ?", "Si ?\r", IDC_CHK_SI},
        {"BRR", "BRR\r", IDC_CHK_BRR},
        {"UAS", "UAS\r", IDC_CHK_UAS},
        {"CF", "CF\r", IDC_CHK_CF},
        {"CF2", "CF2\r", IDC_CHK_CF2},
        {"FWV", "FWV\r", IDC_CHK_FWV},
    }};
    return presets;
}

std::array<int*, PRESET_COUNT> CTestDlg::PresetChecks() {
    return {&m_chkQ1, &m_chkLf, &m_chkBl, &m_chkV, &m_chkV2, &m_chkV3, &m_chkBtun,
            &m_chkSi, &m_chkBrr, &m_chkUas, &m_chkCf, &m_chkCf2, &m_chkFwv};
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
    const auto checks = PresetChecks();
    const auto& presets = Presets();
    if (!saveAndValidate) {
        for (std::size_t i = 0; i < presets.size(); ++i) {
            m_view.SetCheck(presets[i].checkBox, *checks[i] != 0);
        }
        m_view.SetCheck(ctl::IDC_ADD_CR, m_addCr != 0);
        m_view.SetCheck(ctl::IDC_PROTECT_SECTION, m_protectSection != 0);
        m_view.SetCheck(ctl::IDC_VERIFY_VERSION, m_verifyVersion != 0);
        m_view.LimitText(ctl::IDC_COMMAND_EDIT, COMMAND_MAX_CHARS);
        m_view.SetControlText(ctl::IDC_COMMAND_EDIT, m_command);
        return true;
    }
    std::string command = m_view.GetControlText(ctl::IDC_COMMAND_EDIT);
    if (command.size() > static_cast<std::size_t>(COMMAND_MAX_CHARS)) {
        ShowBox(TooManyCharactersText(COMMAND_MAX_CHARS), APP_CAPTION);
        return false;
    }
    std::array<int, PRESET_COUNT> values{};
    for (std::size_t i = 0; i < presets.size(); ++i) {
        values[i] = m_view.GetCheck(presets[i].checkBox) ? 1 : 0;
    }
    const int addCr = m_view.GetCheck(ctl::IDC_ADD_CR) ? 1 : 0;
    const int protect = m_view.GetCheck(ctl::IDC_PROTECT_SECTION) ? 1 : 0;
    const int verify = m_view.GetCheck(ctl::IDC_VERIFY_VERSION) ? 1 : 0;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        *checks[i] = values[i];
    }
    m_addCr = addCr;
    m_protectSection = protect;
    m_verifyVersion = verify;
    m_command = std::move(command);
    return true;
}

void CTestDlg::EnableControls(int layout) {
    if (layout < LINK_NONE || layout > LINK_CARD) {
        return;
    }
    for (const auto& [id, enable] : LayoutCalls(layout)) {
        EnableControl(id, enable);
    }
}

void CTestDlg::EnableControl(int id, bool enable) {
    std::lock_guard lock(m_controlMutex);
    m_controlEnabled[id] = enable;
    const bool masked = id == ctl::IDC_SEND_COMMAND && m_commandPending;
    m_events.Post(Event::State(id, enable && !masked));
}

void CTestDlg::AppendLog(std::string_view line) { m_events.Line(std::string(line)); }

void CTestDlg::ShowBox(const std::string& text, const std::string& caption, const std::string& reason) {
    m_events.Post(Event::Box(text, caption));
    if (reason.empty()) {
        m_view.MessageBox(text, caption);
    } else {
        m_view.MessageBox(text, caption, reason);
    }
}

void CTestDlg::PostResult(const std::string& operation, Outcome outcome, std::string reason) {
    m_events.Post(Event::Result({operation, outcome, std::move(reason)}));
}

void CTestDlg::PostExchange(const std::string& command, bool answered, const std::string& reply) {
    const std::string name = command.substr(0, command.find('\r'));
    Event::Variables variables;
    std::string problem;
    if (name == "Q1" && answered) {
        if (const std::optional<Q1Status> status = DecodeQ1(reply, problem)) {
            variables = status->Variables();
        }
    }
    m_events.Post(Event::Status(name, answered, reply, std::move(variables), std::move(problem)));
}

ReplyResult CTestDlg::LastReply() const {
    std::lock_guard lock(m_resultMutex);
    return m_lastReply;
}

PreparationResult CTestDlg::LastPreparation() const {
    std::lock_guard lock(m_resultMutex);
    return m_lastPreparation;
}

TransferResult CTestDlg::LastTransfer() const {
    std::lock_guard lock(m_resultMutex);
    return m_lastTransfer;
}

CycleResult CTestDlg::LastCycle() const {
    std::lock_guard lock(m_resultMutex);
    return m_lastCycle;
}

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

void CTestDlg::Interrupt() {
    m_batteryTestStop.Request();
    m_autoSendStop = true;
    m_cancelUpdate = 1;
    m_closing.Request();
    m_arrival.Interrupt();
    AbortTransfer();
}

void CTestDlg::StopWorkers() {
    // A battery test is ended (CT) while the link still carries a command.
    OnStopBatteryTest();
    m_batteryWorker.Join();
    Interrupt();
    m_linkLease.Close();
    m_view.ReleaseWorkers();
    JoinWorkers();
}

void CTestDlg::JoinWorkers() {
    for (WorkerThread* worker : {&m_commandWorker, &m_autoSendWorker, &m_updateWorker, &m_batteryWorker}) {
        worker->Join();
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
    const auto& presets = Presets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        CommandSlot& slot = m_presets[i];
        slot.text.fill('\0');
        std::memcpy(slot.text.data(), presets[i].text, std::strlen(presets[i].text));
        slot.enable = 1;
    }
}

void CTestDlg::LoadDeviceList() {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    DeviceList list = LoadDeviceListFile(directory / "UPSDeviceList.ini");
    if (!list.problem.empty()) {
        m_events.Detail(list.problem);
    }
    m_devices = std::move(list.entries);
    m_serial.SetPortMap(std::move(list.comPorts));
    for (const DeviceEntry& entry : m_devices) {
        m_view.AddDeviceItem(entry.model);
    }
    if (!m_devices.empty()) {
        m_view.SelectDevice(0);
    }
}
