#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// The value that `fraction` of the samples do not exceed (nearest rank).
double Percentile(std::vector<double> samples, double fraction);

// Counters NAME_p50, NAME_p90 and NAME_max of the samples, in their unit, so
// that one slow sample on a busy machine shows as what it is.
void ReportPercentiles(benchmark::State& state, const std::string& name, const std::vector<double>& samples);
