#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "protocol/Q1Status.h"

// One Q1 reading of a battery test, `seconds` after the test command went out.
struct BatteryReading {
    double seconds = 0;
    Q1Status status;
};

// What the last battery test came to.
struct BatteryTestResult {
    bool ran = false;      // the test command went out
    bool passed = false;   // the verdict
    bool endedByTool = false;  // the tool ended the test (CT)
    bool lostContact = false;  // the UPS stopped answering during the test
    Outcome outcome = Outcome::Failed;
    std::string command;   // "T", "TL", "T05"
    std::vector<std::string> reasons;  // why it failed, or why it could not run
    std::optional<double> nominalBatteryVolts;  // from F
    std::optional<double> voltageBound;         // as Q1 reports the battery voltage
    double testSeconds = 0;  // how long the UPS was seen testing
    std::optional<Q1Status> before;        // the reading before the test
    std::vector<BatteryReading> readings;  // those through the test

    // The reasons in one sentence.
    std::string Reason() const;
};
