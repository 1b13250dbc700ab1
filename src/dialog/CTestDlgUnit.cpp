// Which unit is open, and a unit that goes away while it is open.
#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"

void CTestDlg::UnitOpened(UnitIdentity unit) {
    m_openUnit = std::move(unit);
    if (m_watchingUnits) {
        m_events.Detail("Opened " + m_openUnit->Text());
    }
    OperationResult result{"open", Outcome::Succeeded, {}};
    result.unit = m_openUnit;
    m_events.Post(Event::Result(std::move(result)));
}

void CTestDlg::WatchUnits() {
    m_watchingUnits = true;
    const auto tell = [this](const std::string& reason) { m_view.DeviceLost(reason); };
    m_hid.WatchForLoss(tell);
    m_serial.WatchForLoss(tell);
}

// As Close Device, without its line: nobody pressed it, and what remains of
// the unit is only its name.
CTestDlg::LossHandling CTestDlg::OnDeviceLost(const std::string& reason) {
    const bool lost = (m_linkMode == LINK_HID && m_hid.Lost()) || (m_linkMode == LINK_SERIAL && m_serial.Lost());
    if (!lost) {
        return LossHandling::NotLost;
    }
    if (m_updateWorker.IsRunning() || m_autoSendWorker.IsRunning() || m_commandWorker.IsRunning()) {
        // Their own failures say what became of them; a cycle has nothing left to ask.
        m_autoSendStop = true;
        m_closing.Wake();
        return LossHandling::Later;
    }
    const std::string unit = m_openUnit ? m_openUnit->Text() : OpenDevicePath();
    if (m_linkMode == LINK_HID) {
        m_hid.Close();
    } else {
        m_serial.Close();
    }
    m_openUnit.reset();
    // No link is open any more: a handler called now says so instead of
    // trying the closed one.
    m_linkMode = LINK_NONE;
    m_events.Detail(unit + ": " + reason + "; it is closed");
    EnableControls(LINK_NONE);
    AppendLog(LOG_SEPARATOR);
    return LossHandling::Closed;
}
