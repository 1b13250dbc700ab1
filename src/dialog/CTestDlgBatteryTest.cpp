// The battery test: the run (BatteryTestRun) goes on the battery test job's
// worker, taking the link for one exchange at a time, so that a typed
// command still gets through.
#include "dialog/BatteryTestRun.h"
#include "dialog/CTestDlg.h"
#include "dialog/DeviceSession.h"

namespace {


}  // namespace

void CTestDlg::OnBatteryTest(BatteryTestPlan plan) {
    if (!m_session->LinkOpen()) {
        AppendLog("Please open device first!");
        PostResult(Operation::BatteryTest, Outcome::NotFound, "no device is open");
        return;
    }
    std::string busy;
    if (m_batteryTestJob.Running()) {
        busy = "a battery test is running already";
    } else if (m_cycleJob.Running()) {
        busy = "the automatic cycle is running: its commands would mix with the test's readings";
    } else if (m_updateJob.Running()) {
        busy = "a firmware update is running";
    }
    if (!busy.empty()) {
        m_states.Detail("no battery test: " + busy);
        return;
    }
    const BatteryTestRequest request{plan};
    m_batteryTestJob.Stop().Reset();
    m_batteryTestJob.Cut().Reset();
    m_batteryTestJob.Start(
        [this, request] {
            return BatteryTestRun(*m_session, m_states, m_batteryTestJob.Stop(), m_batteryTestJob.Cut()).Run(request);
        },
        [this](const BatteryTestResult& result) { PostResult(Operation::BatteryTest, result.outcome, result.Reason()); });
}

// The exchange in progress ends at once: T and CT are never answered, and
// their waits would hold the stop for seconds.
void CTestDlg::OnStopBatteryTest() {
    m_batteryTestJob.Stop().Request();
    m_batteryTestJob.Cut().Stop();
}
