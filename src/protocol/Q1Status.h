#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A UPS's answer to "Q1":
//   (MMM.M NNN.N PPP.P QQQ RR.R S.SS TT.T b7b6b5b4b3b2b1b0<CR>
// decoded into the variable names that UPS monitoring software uses. A
// reading the unit filled with dashes (`--.-`: it has no sensor there) is
// nothing, and its variable is left out.
struct Q1Status {
    std::optional<double> inputVoltage;
    std::optional<double> inputFaultVoltage;
    std::optional<double> outputVoltage;
    std::optional<int> loadPercent;
    std::optional<double> inputFrequency;
    std::optional<double> batteryVoltage;
    std::optional<double> temperature;
    // b7 (first) to b0 (last).
    bool utilityFail = false;      // b7
    bool batteryLow = false;       // b6
    bool bypassBoostTrim = false;  // b5
    bool upsFailed = false;        // b4
    bool standbyType = false;      // b3: offline / line interactive
    bool testInProgress = false;   // b2
    bool shutdownActive = false;   // b1
    bool beeperOn = false;         // b0

    // The flags of ups.status: OL or OB, then LB, BYPASS / TRIM / BOOST, CAL,
    // FSD, and ALARM whenever ups.alarm is set.
    std::vector<std::string> StatusFlags() const;
    // Every variable by name, in a fixed order, values as text:
    // input.voltage, input.voltage.fault, output.voltage, ups.load,
    // input.frequency, battery.voltage, ups.temperature (each only when the
    // unit gave it), ups.status, ups.alarm (only when b4 is set), ups.type,
    // ups.beeper.status.
    std::vector<std::pair<std::string, std::string>> Variables() const;

    // Every flag ups.status can carry, for those who show each as a series.
    static const std::vector<std::string>& KnownFlags();
};

// The status in a reply, or nothing with the reason in `problem` when the
// reply is not of the Q1 form. Never throws, whatever the bytes.
std::optional<Q1Status> DecodeQ1(std::string_view reply, std::string& problem);
