/*
 * Picks nearest-rank percentiles from benchmark samples and publishes three of them as counters.
 * No samples give 0.
 */
#include "Percentiles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

double Percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0;
    }
    // Five samples at 0.5: 2.5 rounds up to rank 3, index 2. The clamp keeps a fraction of 0 at
    // the smallest sample.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    const std::size_t index = std::clamp<std::size_t>(rank, 1, samples.size()) - 1;
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
    return samples[index];
}

void ReportPercentiles(benchmark::State& state, const std::string& name, const std::vector<double>& samples) {
    state.counters[name + "_p50"] = Percentile(samples, 0.5);
    state.counters[name + "_p90"] = Percentile(samples, 0.9);
    state.counters[name + "_max"] = Percentile(samples, 1.0);
}
