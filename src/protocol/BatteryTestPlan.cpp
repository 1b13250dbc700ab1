/*
 * Derives a test's command, planned length, time limit and description from its kind and, for a
 * timed test, its minutes. Minutes outside 1 to 99 are clamped wherever they are used, not
 * refused, so command, length and description agree.
 */
#include "protocol/BatteryTestPlan.h"

#include <algorithm>
#include <cstdio>

namespace {

// A UPS's timer is coarse, and the test's end shows only at the next reading.
constexpr std::chrono::seconds LIMIT_MARGIN{30};

}  // namespace

std::string BatteryTestPlan::Command() const {
    switch (kind) {
        case Kind::Quick:
            return "T\r";
        case Kind::Deep:
            return "TL\r";
        case Kind::Minutes:
            break;
    }
    // Thanks to the clamp the longest text is T, two digits, CR and the terminating zero: five
    // bytes.
    char text[8];
    std::snprintf(text, sizeof text, "T%02d\r", std::clamp(minutes, 1, MAX_MINUTES));
    return text;
}

std::optional<std::chrono::seconds> BatteryTestPlan::PlannedLength() const {
    switch (kind) {
        case Kind::Quick:
            return QUICK_LENGTH;
        case Kind::Deep:
            return std::nullopt;
        case Kind::Minutes:
            break;
    }
    return std::chrono::minutes(std::clamp(minutes, 1, MAX_MINUTES));
}

std::chrono::seconds BatteryTestPlan::Limit() const {
    const std::optional<std::chrono::seconds> planned = PlannedLength();
    if (!planned) {
        return DEEP_LIMIT;
    }
    // The fixed margin rules up to five minutes: 10 s may take 40 s, and 300 s may take 330 s.
    // Beyond that a tenth is more, so 99 minutes (5940 s) may take 6534 s.
    return *planned + std::max(LIMIT_MARGIN, *planned / 10);
}

std::string BatteryTestPlan::Describe() const {
    // Cuts off the CR, which would otherwise end up inside the description.
    const std::string command = Command().substr(0, Command().size() - 1);
    switch (kind) {
        case Kind::Quick:
            return "quick test (" + command + ", 10 s)";
        case Kind::Deep:
            return "deep test (" + command + ", until the battery is low)";
        case Kind::Minutes:
            break;
    }
    return "test of " + std::to_string(std::clamp(minutes, 1, MAX_MINUTES)) + " min (" + command + ")";
}
