#pragma once

#include "dialog/DialogResults.h"
#include "dialog/Job.h"

// The automatic cycle: its loop runs on the job's worker; the result counts
// what it sent and what its test log came to.
class CycleJob : public Job<CycleResult> {};
