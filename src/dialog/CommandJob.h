#pragma once

#include "dialog/DialogResults.h"
#include "dialog/Job.h"

// A typed command: its exchange runs on the job's worker; the result is
// what came back.
class CommandJob : public Job<ReplyResult> {};
