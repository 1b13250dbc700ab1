/*
 * Tries the files in a fixed order and stops at the first problem.
 */
#include "cli/OutputPaths.h"

#include "base/ReplacingFile.h"

std::string OutputPaths::Problem(const CliOptions& options, bool record) {
    // A null pointer stands for --record when it is left out; empty names were not asked for.
    for (const std::string* file : {&options.csv, &options.prometheus, record ? &options.record : nullptr}) {
        std::string problem;
        if (file != nullptr && !file->empty() && !ReplacingFile::CanReplace(*file, problem)) {
            return problem;
        }
    }
    return {};
}
