#pragma once

#include "cli/CliOptions.h"
#include "cli/RunOutput.h"

// inspect: what an S19 file holds and what each update would send of it,
// without a device and without writing a file. Text: the summary's lines on
// standard output, what keeps the file from use on standard error. JSON: one
// line event whose "summary" holds every figure, then the result. Fails
// (exit 1) when the file is refused or no update can be prepared from it.
class FileSummaryCommand {
public:
    static RunVerdict Run(const CliOptions& options, RunOutput& output);
};
