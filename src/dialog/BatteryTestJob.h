#pragma once

#include "base/StopFlag.h"
#include "dialog/BatteryTestResult.h"
#include "dialog/ExchangeCut.h"
#include "dialog/Job.h"

// The battery test: its run (BatteryTestRun) goes on the job's worker; the
// stop ends it (CT) and gives its verdict, which is the result. The stop
// also cuts the exchange that waits on the link short (the cut).
class BatteryTestJob : public Job<BatteryTestResult> {
public:
    ~BatteryTestJob() { Join(); }

    StopFlag& Stop() { return m_stop; }
    ExchangeCut& Cut() { return m_cut; }

private:
    StopFlag m_stop;
    ExchangeCut m_cut;
};
