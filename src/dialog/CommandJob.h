#pragma once

#include "dialog/DialogResults.h"
#include "dialog/Job.h"

// A typed command: its exchange (CommandExchangeRun) runs on the job's
// worker; the result is what came back. "Send Command" stays disabled while
// it runs, so one command is in the job at a time.
class CommandJob : public Job<ReplyResult> {};
