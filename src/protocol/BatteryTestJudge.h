#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "protocol/BatteryTestPlan.h"
#include "protocol/Q1Status.h"

// Judges a battery test from the Q1 readings taken through it: whether the
// UPS started it, whether something is wrong enough that the test must end
// now, and in the end whether the battery passed, with the reasons when not.
//
// The bound on the battery voltage comes from the nominal voltage that F
// tells: lead-acid cells of 2 V nominal each, none of which may fall below
// 1.75 V during a quick or timed test. Q1 gives the voltage of one cell or of
// the whole battery; the reading before the test tells which. A deep test
// runs the battery down on purpose, so its voltage is not bounded: it must
// last DEEP_MIN_RUNTIME instead.
class BatteryTestJudge {
public:
    using Milliseconds = std::chrono::milliseconds;

    static constexpr double CELL_NOMINAL_VOLTS = 2.0;
    static constexpr double CELL_FLOOR_VOLTS = 1.75;
    // The test-in-progress bit must show this soon after the test command.
    static constexpr Milliseconds START_WAIT{5000};
    // Readings are taken about this often; the test's start and end each
    // show up to one interval late.
    static constexpr Milliseconds SAMPLE_INTERVAL{1000};
    // A test shorter than this share of its planned length (less two
    // intervals) was left early.
    static constexpr double EARLY_SHARE = 0.9;
    static constexpr std::chrono::seconds DEEP_MIN_RUNTIME{60};
    // Load below this is too little to tell a drop from noise.
    static constexpr int LOAD_FLOOR_PERCENT = 5;
    // A load or output voltage that falls below this share of its value before the test dropped.
    static constexpr double DROP_SHARE = 0.5;
    static constexpr int MISSED_READINGS_LIMIT = 3;

    // What the test does next.
    enum class Step {
        Waiting,  // the UPS has not shown the test yet
        Running,  // it tests; go on reading
        Ended,    // the UPS ended the test by itself
        EndNow,   // the tool must end it (CT): a fault, or the test ran too long or never began
    };

    BatteryTestJudge(BatteryTestPlan plan, const Q1Status& before, std::optional<double> nominalBatteryVolts);

    // The lowest battery voltage Q1 may report during the test, as Q1 reports
    // it; nothing when there is no bound (no nominal voltage, a deep test).
    std::optional<double> VoltageBound() const { return m_bound; }

    // One reading, `elapsed` after the test command was accepted.
    Step Take(Milliseconds elapsed, const Q1Status& reading);
    // A reading that did not come: after MISSED_READINGS_LIMIT in a row, EndNow.
    Step Missed();
    // Something outside the readings failed the test (the UPS refused it).
    void Fail(std::string reason) { m_reasons.push_back(std::move(reason)); }

    bool Started() const { return m_started; }
    // From the test command to the first reading after the test (or the last taken).
    Milliseconds TestLength() const { return m_lastInTest; }
    std::optional<double> LowestBatteryVolts() const { return m_lowest; }
    const std::vector<std::string>& Reasons() const { return m_reasons; }
    bool Passed() const { return m_started && m_reasons.empty(); }

private:
    Step Judge(Milliseconds elapsed, const Q1Status& reading);
    Step Finished(Milliseconds elapsed);

    BatteryTestPlan m_plan;
    Q1Status m_before;
    std::optional<double> m_bound;
    bool m_started = false;
    Milliseconds m_lastInTest{0};
    std::optional<double> m_lowest;
    int m_missedInARow = 0;
    std::vector<std::string> m_reasons;
};
