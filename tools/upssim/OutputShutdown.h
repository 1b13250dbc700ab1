#pragma once

#include <chrono>
#include <optional>
#include <string>

// The UPS's output under its shutdown commands, which it takes without an
// answer. "S<n>" turns the output off n minutes later (a fraction too: "S.5"
// is 30 s), until "C"; "S<n>R<m>" turns it on again m minutes after it went
// off. "C" cancels a shutdown still to come and turns an output that is off
// on again. Q1's bit b1 is set from the command until the output is on again.
class OutputShutdown {
public:
    using Clock = std::chrono::steady_clock;

    // Whether the command is one of these: S<n>, S<n>R<m>, C.
    static bool Handles(const std::string& command);
    void Take(const std::string& command, Clock::time_point now);
    // A shutdown is under way (b1): to come, or the output is off.
    bool Active(Clock::time_point now);
    bool OutputOff(Clock::time_point now);

private:
    // Forgets a shutdown whose output is on again by `now`.
    void Settle(Clock::time_point now);

    std::optional<Clock::time_point> m_offAt;
    // How long the output stays off; nothing: until C.
    std::optional<Clock::duration> m_offFor;
};
