#include "dialog/FirmwareVersionCheck.h"

#include <algorithm>

#include "dialog/DeviceSession.h"
#include "protocol/FirmwareVersionQuery.h"

namespace {

// Between two questions to a unit that is restarting.
constexpr std::chrono::milliseconds RETRY_PAUSE{1000};

std::string Seconds(std::chrono::seconds wait) { return std::to_string(wait.count()) + " s"; }

std::string VersionOrNone(const std::string& version) { return version.empty() ? "none" : version; }

}  // namespace

FirmwareVersionCheck::FirmwareVersionCheck(DeviceSession& session, EventSink& events, const StopFlag& abort,
                                           VersionCheck check)
    : m_session(session), m_events(events), m_abort(abort), m_check(std::move(check)) {}

FirmwareVersion FirmwareVersionCheck::Query(const std::string& only) {
    return m_session.Mode() == LINK_SERIAL ? FirmwareVersionQuery::OverSerial(m_session.Serial(), only)
                                           : FirmwareVersionQuery::OverHid(m_session.Hid(), only);
}

void FirmwareVersionCheck::Before(TransferResult& result) {
    const FirmwareVersion before = Query();
    m_command = before.command;
    result.versionChecked = true;
    result.versionBefore = before.version;
    m_events.Detail((before.answered ? BEFORE_TEXT : NONE_BEFORE_TEXT) + before.Describe());
}

OperationResult FirmwareVersionCheck::After(TransferResult& result) {
    m_events.Detail(WAIT_TEXT + (", for at most " + Seconds(m_check.restartWait)));
    const auto deadline = std::chrono::steady_clock::now() + m_check.restartWait;
    FirmwareVersion after;
    while (!m_abort.IsRequested()) {
        after = Query(m_command);
        // Before its restart a unit may still tell the old version: an
        // expected one is waited for as long as the unit may take.
        if (after.answered && (m_check.expected.empty() || after.Reports(m_check.expected))) {
            break;
        }
        const LinkFault::Kind fault = after.fault.kind;
        if (m_session.Mode() == LINK_HID && (fault == LinkFault::Kind::Gone || fault == LinkFault::Kind::NotOpen)) {
            ReattachHid(deadline);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !m_abort.SleepFor(std::min(left, RETRY_PAUSE))) {
            break;
        }
    }
    result.versionAfter = after.version;
    if (!after.answered) {
        const std::string reason = m_abort.IsRequested()
                                       ? "stopped while waiting for the unit's firmware version after the update"
                                       : "the unit told no firmware version within " + Seconds(m_check.restartWait) +
                                             " after the update: " + after.Describe();
        m_events.Detail(reason);
        return {Operation::Update, m_abort.IsRequested() ? Outcome::Failed : Outcome::NoAnswer, reason};
    }
    m_events.Detail(AFTER_TEXT + after.Describe());
    if (!m_check.expected.empty() && !after.Reports(m_check.expected)) {
        const std::string reason = "the unit reports firmware version " + after.version + " after the update, not " +
                                   m_check.expected;
        m_events.Detail(reason);
        return {Operation::Update, Outcome::Refused, reason};
    }
    return {Operation::Update, Outcome::Succeeded, {}};
}

std::string FirmwareVersionCheck::FailureBoxText(const TransferResult& result) {
    return "Firmware Version Check Failure: " + VersionOrNone(result.versionBefore) + " before the update, " +
           VersionOrNone(result.versionAfter) + " after it";
}

void FirmwareVersionCheck::ReattachHid(std::chrono::steady_clock::time_point deadline) {
    if (const std::optional<std::string> node = m_session.ReopenHid(deadline)) {
        m_events.Detail("the unit is back as " + *node);
    }
}
