#include "cli/ProgressLine.h"

#include <cmath>
#include <cstdio>

namespace {

// Before a run has done this much of its whole, what is left is a guess.
constexpr double LEAST_DONE_TO_TELL = 0.01;
// Nor can it tell from less time than this.
constexpr std::chrono::milliseconds LEAST_ELAPSED_TO_TELL{500};

}  // namespace

std::string ProgressLine::DurationText(std::chrono::seconds duration) {
    const long long total = std::max<long long>(duration.count(), 0);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

std::string ProgressLine::DurationText(std::chrono::duration<double> duration) {
    return DurationText(std::chrono::seconds(std::llround(std::floor(duration.count()))));
}

std::string ProgressLine::LeftText(std::chrono::duration<double> elapsed, double done, double whole) {
    if (whole <= 0 || done <= 0 || done >= whole || done / whole < LEAST_DONE_TO_TELL ||
        elapsed < LEAST_ELAPSED_TO_TELL) {
        return {};
    }
    const double left = elapsed.count() * (whole - done) / done;
    return ", " + DurationText(std::chrono::seconds(std::llround(std::ceil(left)))) + " left";
}
