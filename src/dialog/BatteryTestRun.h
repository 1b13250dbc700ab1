#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/Event.h"
#include "base/LinkMode.h"
#include "base/StopFlag.h"
#include "dialog/BatteryTestRequest.h"
#include "dialog/BatteryTestResult.h"
#include "dialog/ExchangeCut.h"
#include "protocol/BatteryTestJudge.h"
#include "protocol/BatteryTestPlan.h"
#include "protocol/ConsoleQuery.h"

class DeviceSession;

// The battery test as one run, for the window and the command line
// alike: reads Q1 before, asks F for the nominal battery voltage, starts the
// UPS's own test, reads Q1 about once a second through it, ends it (CT) on a
// stop or a fault, and gives the verdict with its reasons. It takes the
// session's link for one exchange at a time, so that a typed command still
// gets through, and posts every exchange. What the test adds to the log is
// a detail.
class BatteryTestRun {
public:
    // `cut` cuts the wait of the exchange in progress short once the stop came.
    BatteryTestRun(DeviceSession& session, EventSink& events, const StopFlag& stop, ExchangeCut& cut);

    // Runs the test on the caller's thread; the stop ends it (with CT) within
    // one exchange.
    BatteryTestResult Run(const BatteryTestRequest& request);

private:
    using Clock = std::chrono::steady_clock;

    // One command (its CR included) to the UPS, and its reply line.
    ConsoleReply Exchange(const std::string& command);
    // Q1, decoded; nothing (with the reason in `problem`) when no status came.
    std::optional<Q1Status> ReadStatus(std::string& problem, bool& answered);
    std::optional<double> NominalBatteryVolts();
    // Reads Q1 until the judge calls the test over or the stop comes.
    BatteryTestJudge::Step Follow(BatteryTestJudge& judge, Clock::time_point started, BatteryTestResult& result);
    void EndTest(BatteryTestResult& result);
    void Conclude(const BatteryTestJudge& judge, BatteryTestResult& result);

    DeviceSession& m_session;
    EventSink& m_events;
    const StopFlag& m_stop;
    ExchangeCut& m_cut;
    LinkMode m_link = LINK_NONE;
};
