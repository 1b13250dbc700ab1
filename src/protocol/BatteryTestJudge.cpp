/*
 * Turns a series of Q1 readings into a verdict on a battery test. The constructor fixes the
 * voltage bound from the reading taken before the test. Each later reading goes through Take,
 * which waits for the test bit to show, hands readings of a running test to Judge and the first
 * one after it to Finished; a reading that did not come goes to Missed. Failures collect in
 * m_reasons, and a pass needs that list empty and a test that started.
 */
#include "protocol/BatteryTestJudge.h"

#include <cmath>
#include <cstdio>

namespace {

std::string Volts(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f V", value);
    return text;
}

std::string Seconds(std::chrono::milliseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(time.count()) / 1000.0);
    return text;
}

}  // namespace

BatteryTestJudge::BatteryTestJudge(BatteryTestPlan plan, const Q1Status& before,
                                   std::optional<double> nominalBatteryVolts)
    : m_plan(plan), m_before(before) {
    // Without a reading before the test, nothing tells a cell's voltage from the battery's.
    if (!nominalBatteryVolts || *nominalBatteryVolts <= 0 || plan.kind == BatteryTestPlan::Kind::Deep ||
        !before.batteryVoltage) {
        return;
    }
    // A nominal 12 V gives 6 cells. If the reading before the test is 13.5 V, the bound is 10.5 V;
    // if it is 2.2 V, below half of 12 V, the bound is 1.75 V. The max keeps one cell when a tiny
    // nominal voltage rounds to zero.
    const double cells = std::max(1.0, std::round(*nominalBatteryVolts / CELL_NOMINAL_VOLTS));
    // A charged battery reads above its nominal voltage: a reading below half
    // of it is one cell's.
    const bool perCell = *before.batteryVoltage < *nominalBatteryVolts / 2;
    m_bound = perCell ? CELL_FLOOR_VOLTS : CELL_FLOOR_VOLTS * cells;
}

BatteryTestJudge::Step BatteryTestJudge::Take(Milliseconds elapsed, const Q1Status& reading) {
    m_missedInARow = 0;
    if (!m_started) {
        if (!reading.testInProgress) {
            if (elapsed < START_WAIT) {
                return Step::Waiting;
            }
            Fail("the UPS did not start the test: the test-in-progress bit stayed clear for " + Seconds(START_WAIT));
            return Step::EndNow;
        }
        // The UPS began when it took the command; the reading only shows it later.
        m_started = true;
    }
    if (!reading.testInProgress) {
        return Finished(elapsed);
    }
    // Set before judging, so that TestLength also holds when Judge ends the test at this reading.
    m_lastInTest = elapsed;
    if (reading.batteryVoltage && (!m_lowest || *reading.batteryVoltage < *m_lowest)) {
        m_lowest = reading.batteryVoltage;
    }
    return Judge(elapsed, reading);
}

BatteryTestJudge::Step BatteryTestJudge::Judge(Milliseconds elapsed, const Q1Status& reading) {
    // One reading may add several reasons. Comparing counts ends the test for new ones, not for a
    // reason that was already there.
    const std::size_t before = m_reasons.size();
    if (reading.utilityFail) {
        Fail("the utility failed during the test");
    }
    // A reading the unit does not give (dashes) judges nothing.
    const auto& loadBefore = m_before.loadPercent;
    const auto& outputBefore = m_before.outputVoltage;
    // Load and output share one chain, so a reading gives at most one of these two reasons. With
    // 40 % before the test, 19 % is a drop and 20 % is not.
    if (loadBefore && reading.loadPercent && *loadBefore >= LOAD_FLOOR_PERCENT &&
        *reading.loadPercent < *loadBefore * DROP_SHARE) {
        Fail("the load dropped from " + std::to_string(*loadBefore) + " % to " + std::to_string(*reading.loadPercent) +
             " %");
    } else if (outputBefore && reading.outputVoltage && *outputBefore > 0 &&
               *reading.outputVoltage < *outputBefore * DROP_SHARE) {
        char text[96];
        std::snprintf(text, sizeof text, "the output dropped from %.1f V to %.1f V", *outputBefore,
                      *reading.outputVoltage);
        Fail(text);
    }
    if (m_bound && reading.batteryVoltage && *reading.batteryVoltage < *m_bound) {
        Fail("the battery voltage fell to " + Volts(*reading.batteryVoltage) + ", below " + Volts(*m_bound) +
             " after " + Seconds(elapsed));
    }
    if (m_reasons.size() > before) {
        return Step::EndNow;
    }
    if (elapsed >= m_plan.Limit()) {
        Fail("the UPS did not end the test within " + Seconds(m_plan.Limit()));
        return Step::EndNow;
    }
    return Step::Running;
}

BatteryTestJudge::Step BatteryTestJudge::Finished(Milliseconds elapsed) {
    m_lastInTest = elapsed;
    const Milliseconds length = TestLength();
    if (const std::optional<std::chrono::seconds> planned = m_plan.PlannedLength()) {
        // For a planned 10 s the least is 9 s less two intervals, so 7 s: both ends of the test
        // are seen through samples, and the measured length can be off by that much.
        const auto least = std::chrono::duration_cast<Milliseconds>(*planned * EARLY_SHARE) - 2 * SAMPLE_INTERVAL;
        if (length < least) {
            Fail("the UPS left the test after " + Seconds(length) + " of " + Seconds(*planned));
        }
    } else if (length < DEEP_MIN_RUNTIME) {
        Fail("the battery ran low after " + Seconds(length) + ", before " + Seconds(DEEP_MIN_RUNTIME));
    }
    // Ended is returned even if a reason was just added: the UPS has already left the test, so
    // there is nothing to stop. Passed gives the verdict.
    return Step::Ended;
}

BatteryTestJudge::Step BatteryTestJudge::Missed() {
    // Two misses in a row leave the test in its present step; the third ends it. A reading that
    // arrives sets the count back to zero in Take.
    if (++m_missedInARow < MISSED_READINGS_LIMIT) {
        return m_started ? Step::Running : Step::Waiting;
    }
    Fail("the UPS did not answer Q1 " + std::to_string(MISSED_READINGS_LIMIT) + " times in a row");
    return Step::EndNow;
}
