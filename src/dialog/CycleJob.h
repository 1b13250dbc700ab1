#pragma once

#include "base/StopFlag.h"
#include "dialog/DialogResults.h"
#include "dialog/Job.h"

// The automatic cycle: its loop (CycleRun) runs on the job's worker; "Stop
// Auto Send" requests the stop, which the loop takes after the exchange under
// way. The result counts what it sent and what its test log came to. Each
// round posts its own result (Operation::CycleRound).
class CycleJob : public Job<CycleResult> {
public:
    ~CycleJob() { Join(); }

    // Requested by "Stop Auto Send" (and whatever ends the dialog's work);
    // taken back when a cycle begins.
    StopFlag& Stop() { return m_stop; }

private:
    StopFlag m_stop;
};
