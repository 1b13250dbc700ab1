#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/Event.h"

// The decoded Q1 variables in the Prometheus text format, for a collector's
// text files. Metric names are the variable names with '_' for '.'; every
// sample carries the labels model and node. A number is a gauge of that
// value; ups.status is one series per flag it can carry (label flag, 0 or 1);
// ups.alarm is 1 when set and 0 otherwise; any other text is a series of
// value 1 whose label value holds the text.
class PrometheusFile {
public:
    struct Unit {
        std::string model;
        std::string node;
        Event::Variables variables;
    };

    static std::string Text(const std::vector<Unit>& units);
    // Written through a temporary file that is then renamed; false with the reason.
    static bool Write(const std::filesystem::path& file, const std::vector<Unit>& units, std::string& problem);
};
