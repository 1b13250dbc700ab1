#include "dialog/CTestDlg.h"

#include <cstring>
#include <filesystem>
#include <utility>

#include "dialog/AppText.h"
#include "base/ControlIds.h"
#include "dialog/DeviceSession.h"
#include "dialog/DialogTemplate.h"
#include "firmware/FirmwareImage.h"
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
      m_session(std::make_unique<DeviceSession>()),
      m_hid(m_session->Hid()),
      m_serial(m_session->Serial()),
      m_image(std::make_unique<FirmwareImage>()),
      m_clock(LocalTimeNow) {}

// No worker outlives the dialog, however it ends.
CTestDlg::~CTestDlg() { StopWorkers(); }

bool CTestDlg::OnInitDialog() {
    UpdateData(false);
    FillPresets();
    LoadDeviceList();
    m_logFile.Close();
    m_updating = 0;
    m_cancelUpdate = 0;
    m_autoSendStop = true;
    m_session->SetMode(LINK_NONE);
    m_session->SetComPort(0);
    return true;
}

bool CTestDlg::UpdateData(bool saveAndValidate) {
    if (!saveAndValidate) {
        m_form.Show(m_view);
        return true;
    }
    if (!m_form.Load(m_view)) {
        ShowBox(TooManyCharactersText(COMMAND_MAX_CHARS), APP_CAPTION);
        return false;
    }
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
    m_events.Post(Event::State(id, m_form.Enable(id, enable)));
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

void CTestDlg::SetSerialCallHook(PortCallHook hook) { m_serial.SetCallHook(std::move(hook)); }

LinkMode CTestDlg::LinkModeValue() const { return m_session->Mode(); }

ReplyResult CTestDlg::LastReply() const { return m_commandJob.Last(); }

PreparationResult CTestDlg::LastPreparation() const {
    std::lock_guard lock(m_resultMutex);
    return m_lastPreparation;
}

TransferResult CTestDlg::LastTransfer() const { return m_updateJob.Last(); }

CycleResult CTestDlg::LastCycle() const { return m_cycleJob.Last(); }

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
    m_batteryTestJob.stop.Request();
    m_autoSendStop = true;
    m_cancelUpdate = 1;
    m_closing.Request();
    m_session->InterruptWaits();
    AbortTransfer();
}

void CTestDlg::StopWorkers() {
    // A battery test is ended (CT) while the link still carries a command.
    OnStopBatteryTest();
    m_batteryTestJob.Join();
    Interrupt();
    m_session->Lease().Close();
    m_view.ReleaseWorkers();
    JoinWorkers();
}

void CTestDlg::JoinWorkers() {
    m_commandJob.Join();
    m_cycleJob.Join();
    m_updateJob.Join();
    m_batteryTestJob.Join();
}

void CTestDlg::CloseDialog() {
    StopWorkers();
    m_session->CloseLink();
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
