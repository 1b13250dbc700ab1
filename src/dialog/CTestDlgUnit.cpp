// Which unit is open, and a unit that goes away while it is open.
#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "dialog/DeviceSession.h"

void CTestDlg::UnitOpened(UnitIdentity unit) {
    m_openUnit = std::move(unit);
    if (m_watchingUnits) {
        m_states.Detail("Opened " + m_openUnit->Text());
    }
    OperationResult result{Operation::Open, Outcome::Succeeded, {}};
    result.unit = m_openUnit;
    m_states.Post(std::move(result));
}

AttachedDevice CTestDlg::OpenedUnit() const { return m_session->OpenedUnit(); }

void CTestDlg::SetLinkTraffic(LinkTraffic* traffic) { m_session->SetLinkTraffic(traffic); }

void CTestDlg::WatchUnits() {
    m_watchingUnits = true;
    m_session->WatchForLoss([this](const std::string& reason) { m_view.DeviceLost(reason); });
}

// As Close Device, without its line: nobody pressed it, and what remains of
// the unit is only its name.
CTestDlg::LossHandling CTestDlg::OnDeviceLost(const std::string& reason) {
    if (!m_session->Lost()) {
        return LossHandling::NotLost;
    }
    if (m_updateJob.Running() || m_cycleJob.Running() || m_commandJob.Running()) {
        // Their own failures say what became of them; a cycle has nothing left to ask.
        m_cycleJob.Stop().Request();
        return LossHandling::Later;
    }
    const std::string unit = m_openUnit ? m_openUnit->Text() : OpenDevicePath();
    m_session->CloseLink();
    m_openUnit.reset();
    // No link is open any more: a handler called now says so instead of
    // trying the closed one.
    m_session->SetMode(LINK_NONE);
    m_states.Detail(unit + ": " + reason + "; it is closed");
    EnableControls(LINK_NONE);
    AppendLog(LOG_SEPARATOR);
    PostResult(Operation::Close, Outcome::Failed, reason);
    return LossHandling::Closed;
}
