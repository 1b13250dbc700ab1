#pragma once

#include "base/StopFlag.h"
#include "dialog/BatteryTestResult.h"
#include "dialog/Job.h"

// The battery test: its run (BatteryTestRun) goes on the job's worker; the
// stop ends it (CT) and gives its verdict, which is the result.
class BatteryTestJob : public Job<BatteryTestResult> {
public:
    ~BatteryTestJob() { Join(); }

    StopFlag& Stop() { return m_stop; }

private:
    StopFlag m_stop;
};
