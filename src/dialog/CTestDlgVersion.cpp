// The check of the firmware version around a UPS update: what the unit
// tells before the readiness check, and once it answers after the transfer.
// Everything it reports is a detail: the dialog's own lines stay as they are.
#include <algorithm>

#include "dialog/CTestDlg.h"
#include "dialog/DeviceSession.h"
#include "protocol/FirmwareVersionQuery.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"

namespace {

// Between two questions to a unit that is restarting.
constexpr std::chrono::milliseconds RETRY_PAUSE{1000};

std::string Seconds(std::chrono::seconds wait) { return std::to_string(wait.count()) + " s"; }

}  // namespace

FirmwareVersion CTestDlg::QueryVersion(const std::string& only) {
    return m_session->Mode() == LINK_SERIAL ? FirmwareVersionQuery::OverSerial(m_serial, only)
                                     : FirmwareVersionQuery::OverHid(m_hid, only);
}

void CTestDlg::AskVersionBefore() {
    const FirmwareVersion before = QueryVersion();
    m_updateJob.versionCommand = before.command;
    m_updateJob.Update([&](TransferResult& result) {
        result.versionChecked = true;
        result.versionBefore = before.version;
    });
    m_events.Detail(before.answered ? "firmware version before the update: " + before.Describe()
                                    : "the unit told no firmware version before the update: " + before.Describe());
}

OperationResult CTestDlg::CheckVersionAfter() {
    // The unit answers at the console's rate once it has restarted.
    m_updateJob.engine->Finish();
    const VersionCheck check = m_versionCheck;
    m_events.Detail("asking the unit for its firmware version while it restarts, for at most " +
                    Seconds(check.restartWait));
    const auto deadline = std::chrono::steady_clock::now() + check.restartWait;
    FirmwareVersion after;
    while (!m_abortTransfer.IsRequested()) {
        after = QueryVersion(m_updateJob.versionCommand);
        // Before its restart a unit may still tell the old version: an
        // expected one is waited for as long as the unit may take.
        if (after.answered && (check.expected.empty() || after.Reports(check.expected))) {
            break;
        }
        const LinkFault::Kind fault = after.fault.kind;
        if (m_session->Mode() == LINK_HID && (fault == LinkFault::Kind::Gone || fault == LinkFault::Kind::NotOpen)) {
            ReattachHid(deadline);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !m_abortTransfer.SleepFor(std::min(left, RETRY_PAUSE))) {
            break;
        }
    }
    m_updateJob.Update([&](TransferResult& result) {
        result.versionAfter = after.version;
    });
    if (!after.answered) {
        const std::string reason = m_abortTransfer.IsRequested()
                                       ? "stopped while waiting for the unit's firmware version after the update"
                                       : "the unit told no firmware version within " + Seconds(check.restartWait) +
                                             " after the update: " + after.Describe();
        m_events.Detail(reason);
        return {"update", m_abortTransfer.IsRequested() ? Outcome::Failed : Outcome::NoAnswer, reason};
    }
    m_events.Detail("firmware version after the update: " + after.Describe());
    if (!check.expected.empty() && !after.Reports(check.expected)) {
        const std::string reason = "the unit reports firmware version " + after.version + " after the update, not " +
                                   check.expected;
        m_events.Detail(reason);
        return {"update", Outcome::Refused, reason};
    }
    return {"update", Outcome::Succeeded, {}};
}

void CTestDlg::ReattachHid(std::chrono::steady_clock::time_point deadline) {
    if (const std::optional<std::string> node = m_session->ReopenHid(deadline)) {
        m_events.Detail("the unit is back as " + *node);
    }
}
