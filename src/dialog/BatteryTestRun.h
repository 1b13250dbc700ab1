#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/Event.h"
#include "base/StopFlag.h"
#include "dialog/BatteryTestResult.h"
#include "protocol/BatteryTestJudge.h"
#include "protocol/BatteryTestPlan.h"
#include "protocol/ConsoleQuery.h"

// The battery test as one run, for the window and the command line
// alike: reads Q1 before, asks F for the nominal battery voltage, starts the
// UPS's own test, reads Q1 about once a second through it, ends it (CT) on a
// stop or a fault, and gives the verdict with its reasons. It holds no link:
// `exchange` takes one command (its CR included) to the UPS and brings its
// reply line back, and is where the caller leases the link and reports the
// exchange. What the test adds to the log is a detail.
class BatteryTestRun {
public:
    using Exchange = std::function<ConsoleReply(const std::string& command)>;

    BatteryTestRun(EventSink& events, const StopFlag& stop, Exchange exchange);

    // Runs the test on the caller's thread; the stop ends it (with CT) within
    // one exchange.
    BatteryTestResult Run(const BatteryTestPlan& plan);

private:
    using Clock = std::chrono::steady_clock;

    // Q1, decoded; nothing (with the reason in `problem`) when no status came.
    std::optional<Q1Status> ReadStatus(std::string& problem, bool& answered);
    std::optional<double> NominalBatteryVolts();
    // Reads Q1 until the judge calls the test over or the stop comes.
    BatteryTestJudge::Step Follow(BatteryTestJudge& judge, Clock::time_point started, BatteryTestResult& result);
    void EndTest(BatteryTestResult& result);
    void Conclude(const BatteryTestJudge& judge, BatteryTestResult& result);

    EventSink& m_events;
    const StopFlag& m_stop;
    Exchange m_exchange;
};
