#pragma once

#include <QString>
#include <chrono>

#include "base/Outcome.h"
#include "dialog/BatteryTestResult.h"

// How the window tells a battery test's verdict: a box with a headline and
// the reason (or, when it passed, what was seen) under it, and a line on the
// status strip with the time it ended.
class BatteryVerdict {
public:
    // `result` is the test's result event, `test` what the dialog kept of
    // the run (its readings).
    BatteryVerdict(const OperationResult& result, const BatteryTestResult& test,
                   std::chrono::system_clock::time_point ended);

    bool Passed() const { return m_passed; }
    // "Battery test passed" / "Battery test failed".
    QString Headline() const;
    // Why it failed; what the UPS did when it passed.
    const QString& Explanation() const { return m_explanation; }
    // "Battery test failed at 10:02:11: the battery voltage fell below 21.00 V".
    QString StripText() const;

private:
    bool m_passed;
    QString m_explanation;
    QString m_ended;
};
