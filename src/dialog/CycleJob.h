#pragma once

#include <chrono>

#include "dialog/DialogResults.h"
#include "dialog/Job.h"

// The name of the result each round of the cycle posts.
inline constexpr const char* CYCLE_ROUND_RESULT = "cycle round";

// The automatic cycle: its loop runs on the job's worker; the result counts
// what it sent and what its test log came to.
class CycleJob : public Job<CycleResult> {
public:
    // One round of the selected commands per interval; zero: one round after
    // the other. Set before the cycle starts.
    std::chrono::milliseconds interval{0};
};
