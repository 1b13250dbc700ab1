#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// What the simulated UPS is doing and what its Q1 reply says of it: the
// beeper, a battery test (ten seconds, until the battery is low, or some
// minutes) and a pending shutdown, set by the console's action commands,
// which a UPS of this kind takes without an answer. Live, the values move
// as a unit's do: mains noise on the voltages and the frequency, a step in
// the load now and then, the battery voltage falling while a test runs and
// coming back after it; otherwise they stay as they are.
class UpsState {
public:
    using Clock = std::chrono::steady_clock;

    explicit UpsState(bool live, Clock::time_point start = Clock::now());

    // Takes an action command ("T", "TL", "T05", "CT", "Q", "S.5", "S03R0010",
    // "C"); false for any other text, which it leaves alone.
    bool Take(const std::string& command, Clock::time_point now = Clock::now());
    // "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001", without its CR.
    std::string Q1(Clock::time_point now = Clock::now());

private:
    bool Testing(Clock::time_point now) const;
    // Brings the battery voltage to `now`: down while a test runs, back up after.
    void Advance(Clock::time_point now);
    // A small, repeatable wobble for reading number `n`, within +-amplitude.
    double Noise(double amplitude) const;

    bool m_live;
    Clock::time_point m_start;
    Clock::time_point m_last;
    bool m_beeper = true;
    std::optional<Clock::time_point> m_testEnd;
    bool m_testUntilLow = false;
    bool m_shutdownPending = false;
    double m_battery;
    std::uint32_t m_readings = 0;
};
