#pragma once

#include <map>
#include <string>
#include <vector>

// The Prometheus text exposition format as a collector reads it, checked
// strictly: `# HELP` and `# TYPE` once per family and before its samples, a
// family's samples together, names and label names of the allowed
// characters, label values with only \\, \" and \n escaped, no label twice in
// a sample, no series twice, values that parse as floats, valid UTF-8, and a
// newline at the end. When promtool is there (unpacked into the build by
// scripts/setup.sh, or on PATH), its `check metrics` must pass too.
struct PrometheusText {
    // Every sample by its series as written: name{label="value",...}.
    std::map<std::string, double> samples;
    // The families by name, with their TYPE.
    std::map<std::string, std::string> types;
    std::vector<std::string> errors;

    static PrometheusText Parse(const std::string& text);
    // The promtool Parse runs; empty when there is none.
    static const std::string& Promtool();
};
