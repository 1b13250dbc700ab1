#pragma once

#include <chrono>
#include <string>

#include "base/Event.h"
#include "base/Outcome.h"
#include "base/StopFlag.h"
#include "dialog/DialogResults.h"
#include "dialog/VersionCheck.h"

class DeviceSession;
struct FirmwareVersion;

// The check of the firmware version around a UPS update, on the update's
// worker while it holds the link. Everything it reports is a detail: the
// dialog's own lines stay as they are.
class FirmwareVersionCheck {
public:
    // How its details begin, for whoever tells them apart from a failure's.
    static constexpr const char* BEFORE_TEXT = "firmware version before the update: ";
    static constexpr const char* NONE_BEFORE_TEXT = "the unit told no firmware version before the update: ";
    static constexpr const char* WAIT_TEXT = "asking the unit for its firmware version while it restarts";
    static constexpr const char* AFTER_TEXT = "firmware version after the update: ";

    FirmwareVersionCheck(DeviceSession& session, EventSink& events, const StopFlag& abort, VersionCheck check);

    // What the unit tells before the readiness check, into the result.
    void Before(TransferResult& result);
    // Asks until the unit answers after its restart (and, with an expected
    // version, until it reports that one), with the command that answered
    // before, or until the wait is over; the update's verdict.
    OperationResult After(TransferResult& result);

    // The text of the box a failed check gets after the transfer's own box
    // (the window's "Check Version"): the versions the unit told before and
    // after the update, "none" for one it did not tell.
    static std::string FailureBoxText(const TransferResult& result);

private:
    FirmwareVersion Query(const std::string& only = {});
    // A HID unit that left the bus while it restarts: waits for it to come
    // back (the same serial number or USB port) and opens it again.
    void ReattachHid(std::chrono::steady_clock::time_point deadline);

    DeviceSession& m_session;
    EventSink& m_events;
    const StopFlag& m_abort;
    VersionCheck m_check;
    std::string m_command;
};
