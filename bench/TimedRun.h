#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// One run of a program to its end, timed from spawning to reaping. Standard
// input and output are /dev/null, so nothing is captured and nothing but the
// program itself is measured.
struct TimedRun {
    int exitCode = -1;               // 128 + the signal that ended it; -1 when it did not run
    std::chrono::nanoseconds wall{};  // as the caller waits for it
    std::chrono::nanoseconds cpu{};   // user and system time of the program itself
    long peakKiB = 0;                 // its largest resident set, in KiB (Measured only)

    // argv[0] is the program's path; it runs in `workdir`, with the
    // environment of this process and the "NAME=value" entries given.
    static TimedRun Of(const std::vector<std::string>& argv, const std::filesystem::path& workdir,
                       const std::vector<std::string>& environment = {});
    // The same through bench_measured, which spawns the program from a small
    // process of its own, so that its peak memory is its own (see there).
    static TimedRun Measured(const std::vector<std::string>& argv, const std::filesystem::path& workdir);
};

// The middle value (the mean of the two middle ones for an even count);
// medians keep a benchmark steady on a machine that is busy with other work.
double Median(std::vector<double> values);

// Milliseconds of a duration.
double Milliseconds(std::chrono::nanoseconds duration);
