#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "BatteryUnderTest.h"
#include "OutputShutdown.h"
#include "SimOptions.h"

// What the simulated UPS is doing and what its Q1 reply says of it: where
// its power comes from (--state: the mains, the battery, a bypass, a boost or
// a trim of a low or high mains, or a failed unit), the beeper, a battery
// test (BatteryUnderTest) and a shutdown of its output (OutputShutdown), set
// by the console's action commands, which a UPS of this kind takes without
// an answer. Live, the values move as a unit's do: mains noise on the
// voltages and the frequency, a step in the load now and then; otherwise they
// stay as they are. The battery's voltage follows its test either way.
class UpsState {
public:
    using Clock = std::chrono::steady_clock;

    explicit UpsState(const SimOptions& options, Clock::time_point start = Clock::now());

    // An action command taken, and the line it is answered with, if any
    // (a refused test's NAK).
    struct Taken {
        std::optional<std::string> answer;
    };
    // Takes an action command ("T", "TL", "T05", "CT", "Q", "S.5",
    // "S03R0010", "C"); nothing for any other text, which it leaves alone.
    std::optional<Taken> Take(const std::string& command, Clock::time_point now = Clock::now());
    // "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001", without its CR.
    std::string Q1(Clock::time_point now = Clock::now());

private:
    // A small, repeatable wobble for reading number `n`, within +-amplitude.
    double Noise(double amplitude) const;

    bool m_live;
    PowerState m_power;
    Clock::time_point m_start;
    bool m_beeper = true;
    OutputShutdown m_shutdown;
    BatteryUnderTest m_battery;
    std::uint32_t m_readings = 0;
};
