// The battery test: the run goes on the job's worker, taking the link for
// one exchange at a time, so that a typed command still gets through.
#include "dialog/BatteryTestRun.h"
#include "dialog/CTestDlg.h"
#include "dialog/DeviceSession.h"

namespace {

// How long one exchange of the test waits for the link that another keeps.
constexpr std::chrono::milliseconds LINK_PATIENCE{3000};
constexpr const char* OPERATION = "battery-test";

}  // namespace

void CTestDlg::OnBatteryTest(BatteryTestPlan plan) {
    const LinkMode mode = m_session->Mode();
    if ((mode == LINK_HID && !m_hid.IsOpen()) || (mode != LINK_HID && mode != LINK_SERIAL)) {
        AppendLog("Please open device first!");
        PostResult(OPERATION, Outcome::NotFound, "no device is open");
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
        m_events.Detail("no battery test: " + busy);
        return;
    }
    m_batteryTestJob.stop.Reset();
    m_batteryTestJob.cut.Reset();
    m_batteryTestJob.Start([this, mode, plan] { BatteryTestThread(mode, plan); });
}

// The exchange in progress ends at once: T and CT are never answered, and
// their waits would hold the stop for seconds.
void CTestDlg::OnStopBatteryTest() {
    m_batteryTestJob.stop.Request();
    m_batteryTestJob.cut.Stop();
}

void CTestDlg::BatteryTestThread(LinkMode link, BatteryTestPlan plan) {
    BatteryTestRun run(m_events, m_batteryTestJob.stop, [this, link](const std::string& command) {
        const ConsoleReply stopped{false, {}, LinkFault{LinkFault::Kind::Interrupted, 0}, {}};
        const LinkLease::Guard lease = m_session->Lease().Acquire(LINK_PATIENCE);
        if (!lease) {
            return stopped;
        }
        if (!m_batteryTestJob.cut.Begin()) {
            // After the stop the command (CT) goes out, and nothing waits.
            if (link == LINK_HID) {
                ConsoleQuery::Send(m_hid, command);
            } else {
                ConsoleQuery::Send(m_serial, command);
            }
            PostExchange(command, false, {});
            return stopped;
        }
        ConsoleReply reply = link == LINK_HID ? ConsoleQuery::OverHid(m_hid, command)
                                              : ConsoleQuery::OverSerial(m_serial, command);
        m_batteryTestJob.cut.End();
        PostExchange(command, reply.complete, reply.text);
        return reply;
    });
    const BatteryTestResult result = run.Run(plan);
    m_batteryTestJob.Set(result);
    PostResult(OPERATION, result.outcome, result.Reason());
}

BatteryTestResult CTestDlg::LastBatteryTest() const { return m_batteryTestJob.Last(); }
