#pragma once

#include <chrono>
#include <optional>
#include <string>

// Which of the UPS's own battery tests to run: the quick one ("T", ten
// seconds), the deep one ("TL", until the battery is low) or one of a number
// of minutes ("T<n>", n from 01 to 99).
struct BatteryTestPlan {
    enum class Kind { Quick, Deep, Minutes };

    static constexpr std::chrono::seconds QUICK_LENGTH{10};
    static constexpr int MAX_MINUTES = 99;
    // How long a deep test may run before the tool ends it.
    static constexpr std::chrono::hours DEEP_LIMIT{8};

    Kind kind = Kind::Quick;
    int minutes = 0;  // Minutes only

    // The command with its CR: "T\r", "TL\r", "T05\r".
    std::string Command() const;
    // How long the UPS tests: nothing for the deep test, which ends at battery low.
    std::optional<std::chrono::seconds> PlannedLength() const;
    // How long the tool lets the test run before it ends it itself.
    std::chrono::seconds Limit() const;
    // "quick test (T, 10 s)".
    std::string Describe() const;
};
