#include "UpsState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double MAINS = 230.0;
constexpr double FREQUENCY = 50.0;
constexpr double TEMPERATURE = 25.0;
constexpr int LOAD = 21;
// A step in the load every so often while live: 21 % and 38 % by turns.
constexpr std::chrono::seconds LOAD_STEP{20};
constexpr int STEPPED_LOAD = 38;

// The minutes of "T05" or "S03": a count after the letter, "S.5" too.
std::optional<double> Minutes(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double minutes = std::strtod(text.c_str(), &end);
    return end != text.c_str() && minutes > 0 ? std::optional<double>(minutes) : std::nullopt;
}

}  // namespace

UpsState::UpsState(const SimOptions& options, Clock::time_point start)
    : m_live(options.live), m_start(start), m_battery(options) {}

std::optional<UpsState::Taken> UpsState::Take(const std::string& command, Clock::time_point now) {
    if (BatteryUnderTest::Handles(command)) {
        return Taken{m_battery.Take(command, now)};
    }
    if (command == "Q") {
        m_beeper = !m_beeper;
    } else if (command == "C") {
        m_shutdownPending = false;
    } else if (command.size() > 1 && command[0] == 'S' && Minutes(command.substr(1, command.find('R') - 1))) {
        m_shutdownPending = true;
    } else {
        return std::nullopt;
    }
    return Taken{};
}

double UpsState::Noise(double amplitude) const {
    // A fixed pattern, so that runs repeat: no two neighbours alike.
    static constexpr double PATTERN[] = {0.0, 0.6, -0.4, 1.0, -0.8, 0.2, -1.0, 0.4, -0.2, 0.8, -0.6};
    return amplitude * PATTERN[m_readings % std::size(PATTERN)];
}

std::string UpsState::Q1(Clock::time_point now) {
    const bool testing = m_battery.Testing(now);
    const double cellVolts = m_battery.CellVolts(now);
    ++m_readings;
    double input = MAINS;
    double output = MAINS;
    double frequency = FREQUENCY;
    int load = LOAD;
    if (m_live) {
        input += Noise(1.5);
        output += Noise(0.3);
        frequency += Noise(0.1);
        load = (now - m_start) / LOAD_STEP % 2 == 0 ? LOAD : STEPPED_LOAD;
    }
    // b7 utility fail, b6 battery low, b5 bypass, b4 failed, b3 standby type,
    // b2 test, b1 shutdown, b0 beeper.
    const bool low = cellVolts <= BatteryUnderTest::LOW_CELL_VOLTS;
    char bits[9];
    std::snprintf(bits, sizeof bits, "%d%d%d%d%d%d%d%d", 0, low ? 1 : 0, 0, 0, 1, testing ? 1 : 0,
                  m_shutdownPending ? 1 : 0, m_beeper ? 1 : 0);
    char reply[64];
    std::snprintf(reply, sizeof reply, "(%05.1f %05.1f %05.1f %03d %04.1f %.2f %04.1f %s", input, input, output, load,
                  frequency, cellVolts, TEMPERATURE, bits);
    return reply;
}
