#pragma once

#include <chrono>
#include <optional>
#include <string>

// One state of the progress of a run, as the text output shows it: a bar
// filled to the percent, where one is known, and what the run has done:
// "1234 of 3976 frames, 31 %, 0:42 left".
struct ProgressLine {
    std::optional<int> percent;
    std::string text;

    // "0:42", "12:05", "1:02:03": hours only when there are some.
    static std::string DurationText(std::chrono::seconds duration);
    // The same for a time with fractions, counted in whole seconds passed.
    static std::string DurationText(std::chrono::duration<double> duration);
    // What is left of a run that took `elapsed` for `done` of `whole` (of
    // anything counted): ", 0:42 left"; empty while too little is done to tell.
    static std::string LeftText(std::chrono::duration<double> elapsed, double done, double whole);
};
