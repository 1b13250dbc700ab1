#pragma once

#include <cstdlib>
#include <string>

// The command line under test: the one of this build, or the one that
// BREVANTOLEMORY_BENCH_CLI names, to compare another build on the same
// machine in the same run.
inline std::string CliPath() {
    const char* other = std::getenv("BREVANTOLEMORY_BENCH_CLI");
    return other != nullptr && *other != '\0' ? other : BREVANTOLEMORY_CLI;
}
