#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "SimOptions.h"

// The simulated UPS's battery and its own battery test. "T" tests for 10
// seconds, "T<n>" for n minutes, "TL" until the battery is low; "CT" ends a
// test. An accepted test command gets no answer; with --refuse-test each is
// answered NAK and nothing starts. Q1 then reports the test-in-progress bit
// (b2) and the battery voltage of one cell along this curve, t seconds into
// the test:
//   healthy:  2.10 - 0.002 t   (a deep test reaches 1.75 V after 175 s)
//   weak:     1.90 - 0.05 t    (below 1.75 V after 3 s)
// and 2.27 V when no test runs. F tells the rated values, a 24 V battery.
class BatteryUnderTest {
public:
    static constexpr double RESTING_CELL_VOLTS = 2.27;
    static constexpr double LOW_CELL_VOLTS = 1.75;

    explicit BatteryUnderTest(const SimOptions& options);

    // Whether the command is the battery's: Q1, F, T, T<n>, TL, CT.
    static bool Handles(const std::string& command);
    // The line to answer with, without its CR; nothing: no answer.
    std::optional<std::string> Answer(const std::string& command);

private:
    using Clock = std::chrono::steady_clock;

    bool Testing(Clock::time_point now);
    double CellVolts(Clock::time_point now) const;
    std::string Status(Clock::time_point now);

    bool m_weak;
    bool m_refuse;
    std::optional<Clock::time_point> m_started;
    // Nothing: until the battery is low.
    std::optional<Clock::duration> m_length;
};
