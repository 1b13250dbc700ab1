#include "dialog/CTestDlg.h"

#include <cstring>
#include <filesystem>
#include <utility>

#include "dialog/AppText.h"
#include "base/ControlIds.h"
#include "dialog/DeviceSession.h"
#include "dialog/DialogTemplate.h"
#include "dialog/ModalPrompt.h"

namespace {

struct ControlState {
    int id;
    bool enable;
};

// The enable calls of each control layout, in the order they are made.
const std::vector<ControlState>& LayoutCalls(int layout) {
    using namespace ctl;
    // Indexed by the layout number, which EnableControls checks first. A control that a layout
    // does not list keeps its state: the third leaves IDC_USB_SELECT_FILE alone, and only the
    // first touches the two update buttons, to disable them.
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
      m_session(std::make_unique<DeviceSession>()),
      m_clock(LocalTimeNow) {
    m_batteryTestJob.Cut().SetCut([this](bool cut) { m_session->CutLinkWaits(cut); });
}

// No worker outlives the dialog, however it ends.
CTestDlg::~CTestDlg() { StopWorkers(); }

bool CTestDlg::OnInitDialog() {
    UpdateData(false);
    FillPresets();
    LoadDeviceList();
    m_cycleJob.Stop().Request();
    m_session->SetMode(LINK_NONE);
    m_session->SetComPort(0);
    return true;
}

bool CTestDlg::UpdateData(bool saveAndValidate) {
    if (!saveAndValidate) {
        m_form.Show(m_view);
        return true;
    }
    if (!m_form.Load()) {
        ShowBox(TooManyCharactersText(COMMAND_MAX_CHARS), APP_CAPTION);
        return false;
    }
    // A running transfer reads the option afresh for every record.
    m_updateJob.SetProtectSection(m_form.m_protectSection);
    return true;
}

void CTestDlg::EnableControls(int layout) {
    // Any other number is ignored, as it would index past the table of layouts.
    if (layout < LINK_NONE || layout > LINK_CARD) {
        return;
    }
    for (const auto& [id, enable] : LayoutCalls(layout)) {
        EnableControl(id, enable);
    }
}

void CTestDlg::EnableControl(int id, bool enable) { m_states.Post(StateEvent{id, enable}); }

void CTestDlg::AppendLog(std::string_view line) { m_states.Line(std::string(line)); }

void CTestDlg::ShowBox(const std::string& text, const std::string& caption, const std::string& reason) {
    ::ShowBox(m_states, m_view, text, caption, reason);
}

void CTestDlg::PostResult(Operation operation, Outcome outcome, std::string reason) {
    m_states.Post(OperationResult{operation, outcome, std::move(reason)});
}

void CTestDlg::SetSerialCallHook(PortCallHook hook) { m_session->Serial().SetCallHook(std::move(hook)); }

LinkMode CTestDlg::LinkModeValue() const { return m_session->Mode(); }

bool CTestDlg::OnSysCommand(unsigned id) {
    // The low four bits of a system command id belong to the system, so they are masked off:
    // 0x0012 still gives 0x0010, the About item.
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
    m_batteryTestJob.Stop().Request();
    m_cycleJob.Stop().Request();
    m_updateJob.Cancel();
    m_closing.Request();
    m_session->InterruptWaits();
    AbortTransfer();
}

void CTestDlg::AbortTransfer() {
    m_updateJob.Abort();
    m_session->InterruptLinks();
}

// The order is the point here. CloseDialog and the destructor both come this way, so each step
// must bear being repeated when the workers have already ended.
void CTestDlg::StopWorkers() {
    // A battery test is ended (CT) while the link still carries a command.
    OnStopBatteryTest();
    m_batteryTestJob.Join();
    // Comes after the join above, since it cuts the link's waits short and would cut off the
    // exchange that carries CT.
    Interrupt();
    m_session->Lease().Close();
    // The joins below block this thread, so a worker still waiting on the view has to be let go
    // first, or neither side would go on.
    m_view.ReleaseWorkers();
    JoinWorkers();
}

void CTestDlg::JoinWorkers() {
    m_commandJob.Join();
    m_cycleJob.Join();
    m_updateJob.Join();
    m_batteryTestJob.Join();
}

// The test log file closes with the cycle, which the workers' stop ends.
void CTestDlg::CloseDialog() {
    StopWorkers();
    m_session->CloseLink();
}

void CTestDlg::OnClearLog() { m_view.ClearLog(); }

void CTestDlg::FillPresets() {
    const auto& presets = Presets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        CommandSlot& slot = m_presets[i];
        // The zero fill supplies the NUL after the text, which memcpy does not copy; a preset must
        // therefore be shorter than the slot's array.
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
        m_states.Detail(list.problem);
    }
    m_session->SetDevices(std::move(list.entries));
    m_session->Serial().SetPortMap(std::move(list.comPorts));
    std::vector<std::string> items;
    for (const DeviceEntry& entry : m_session->Devices()) {
        items.push_back(entry.model);
    }
    m_view.ShowDevices(items, m_session->Selected());
}

void CTestDlg::SelectDevice(int index) { m_session->Select(index); }

const std::vector<DeviceEntry>& CTestDlg::Devices() const { return m_session->Devices(); }
