#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "SimOptions.h"

// The simulated UPS's battery under its own test. "T" tests for 10 seconds,
// "T<n>" for n minutes, "TL" until the battery is low; "CT" ends a test. An
// accepted test command gets no answer; with --refuse-test each is answered
// NAK and nothing starts. The voltage of one cell, t seconds into the test:
//   healthy:  2.10 - 0.002 t   (a deep test reaches 1.75 V after 175 s)
//   weak:     1.90 - 0.05 t    (below 1.75 V after 3 s)
// and 2.27 V when no test runs.
class BatteryUnderTest {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double RESTING_CELL_VOLTS = 2.27;
    static constexpr double LOW_CELL_VOLTS = 1.75;

    explicit BatteryUnderTest(const SimOptions& options);

    // Whether the command is one of the test's: T, T<n>, TL, CT.
    static bool Handles(const std::string& command);
    // Takes a test command; the line to answer with (without its CR), or
    // nothing for no answer.
    std::optional<std::string> Take(const std::string& command, Clock::time_point now);
    // Whether a test runs at `now`; a test that reached its end ends here.
    bool Testing(Clock::time_point now);
    double CellVolts(Clock::time_point now) const;

private:
    bool m_weak;
    bool m_refuse;
    std::optional<Clock::time_point> m_started;
    // Nothing: until the battery is low.
    std::optional<Clock::duration> m_length;
};
