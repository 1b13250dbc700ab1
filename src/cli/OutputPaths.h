#pragma once

#include <string>

#include "cli/CliOptions.h"

// The files a run writes besides the working folder's own (--csv,
// --prometheus, --record), each tried the one way before any device is
// opened: else a file that cannot be written is told only after the work,
// or after rounds of a cycle.
class OutputPaths {
public:
    // Why the first of them that cannot be replaced cannot ("m.prom is a
    // symbolic link; it is not followed"); empty when all can. Without
    // `record`, --record is left to the units that write it.
    static std::string Problem(const CliOptions& options, bool record = true);
};
