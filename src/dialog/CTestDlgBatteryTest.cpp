// The battery test: the job runs on a worker of its own, taking the link for
// one exchange at a time, so that a typed command still gets through.
#include "dialog/BatteryTestJob.h"
#include "dialog/CTestDlg.h"

namespace {

// How long one exchange of the test waits for the link that another keeps.
constexpr std::chrono::milliseconds LINK_PATIENCE{3000};
constexpr const char* OPERATION = "battery-test";

}  // namespace

void CTestDlg::OnBatteryTest(BatteryTestPlan plan) {
    if ((m_linkMode == LINK_HID && m_hid.IsOpen() != 1) || (m_linkMode != LINK_HID && m_linkMode != LINK_SERIAL)) {
        AppendLog("Please open device first!");
        PostResult(OPERATION, Outcome::NotFound, "no device is open");
        return;
    }
    std::string busy;
    if (m_batteryWorker.IsRunning()) {
        busy = "a battery test is running already";
    } else if (m_autoSendWorker.IsRunning()) {
        busy = "the automatic cycle is running: its commands would mix with the test's readings";
    } else if (m_updateWorker.IsRunning()) {
        busy = "a firmware update is running";
    }
    if (!busy.empty()) {
        m_events.Detail("no battery test: " + busy);
        return;
    }
    m_batteryTestStop.Reset();
    const LinkMode link = m_linkMode;
    m_batteryWorker.Start([this, link, plan] { BatteryTestThread(link, plan); });
}

void CTestDlg::OnStopBatteryTest() { m_batteryTestStop.Request(); }

void CTestDlg::BatteryTestThread(LinkMode link, BatteryTestPlan plan) {
    BatteryTestJob job(m_events, m_batteryTestStop, [this, link](const std::string& command) {
        const LinkLease::Guard lease = m_linkLease.Acquire(LINK_PATIENCE);
        if (!lease) {
            return ConsoleReply{false, {}, LinkFault{LinkFault::Kind::Interrupted, 0}};
        }
        ConsoleReply reply = link == LINK_HID ? ConsoleQuery::OverHid(m_hid, command)
                                              : ConsoleQuery::OverSerial(m_serial, command);
        PostExchange(command, reply.complete, reply.text);
        return reply;
    });
    const BatteryTestResult result = job.Run(plan);
    {
        std::lock_guard lock(m_resultMutex);
        m_lastBatteryTest = result;
    }
    PostResult(OPERATION, result.outcome, result.Reason());
}

BatteryTestResult CTestDlg::LastBatteryTest() const {
    std::lock_guard lock(m_resultMutex);
    return m_lastBatteryTest;
}
