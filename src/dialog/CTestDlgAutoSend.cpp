// The automatic command cycle: the handlers make the request of the ticked
// presets; the cycle itself (CycleRun) runs on the cycle job's worker.
#include "dialog/CTestDlg.h"
#include "base/ControlIds.h"
#include "dialog/CycleRun.h"
#include "dialog/DeviceSession.h"

namespace {


}  // namespace

void CTestDlg::OnBeginAutoSend() {
    if (!m_session->LinkOpen()) {
        AppendLog("Please open device first!");
        return;
    }
    if (m_cycleJob.Running()) {
        AppendLog("The auto send command thread is already running");
        return;
    }
    if (m_batteryTestJob.Running()) {
        m_states.Detail(
            "no automatic cycle: a battery test is running: the cycle's commands would mix with its readings");
        return;
    }
    PrepareAutoSend();
    const CycleRequest request{m_presets, m_form.m_cycleInterval, m_clock};
    m_cycleJob.Stop().Reset();
    m_cycleJob.Start(
        [this, request] { return CycleRun(*m_session, m_states, m_closing, m_cycleJob.Stop()).Run(request); },
        [this](const CycleResult& cycle) { PostResult(Operation::Cycle, cycle.outcome, cycle.reason); });
}

void CTestDlg::BeginCycle(const std::optional<std::vector<std::string>>& selection) {
    if (selection) {
        m_form.SelectPresets(*selection);
        UpdateData(false);
    }
    OnBeginAutoSend();
}

void CTestDlg::PrepareAutoSend() {
    UpdateData(true);
    AppendLog("Begin Auto Send UPS command");
    const auto checks = m_form.PresetValues();
    for (std::size_t i = 0; i < m_presets.size(); ++i) {
        m_presets[i].enable = checks[i] == 1 ? 1 : 0;
    }
}

void CTestDlg::OnStopAutoSend() {
    AppendLog("Stop auto send UPS command");
    // The handler's own states first: a cycle woken at once must not post
    // its end states before them.
    EnableControl(ctl::IDC_UPS_SELECT_FILE, true);
    EnableControl(ctl::IDC_USB_SELECT_FILE, true);
    m_cycleJob.Stop().Request();
}
