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
constexpr double BATTERY_FULL = 2.27;
// A cell under a test's load falls to this, and the UPS calls it low.
constexpr double BATTERY_LOW = 1.95;
constexpr double FALL_PER_SECOND = 0.004;
constexpr double RISE_PER_SECOND = 0.001;
constexpr std::chrono::seconds QUICK_TEST{10};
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

UpsState::UpsState(bool live, Clock::time_point start)
    : m_live(live), m_start(start), m_last(start), m_battery(BATTERY_FULL) {}

bool UpsState::Take(const std::string& command, Clock::time_point now) {
    Advance(now);
    if (command == "Q") {
        m_beeper = !m_beeper;
    } else if (command == "T") {
        m_testEnd = now + QUICK_TEST;
        m_testUntilLow = false;
    } else if (command == "TL") {
        m_testEnd = now + std::chrono::hours(24);
        m_testUntilLow = true;
    } else if (command == "CT") {
        m_testEnd.reset();
    } else if (command == "C") {
        m_shutdownPending = false;
    } else if (command.size() > 1 && command[0] == 'T' && Minutes(command.substr(1))) {
        m_testEnd = now + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double, std::ratio<60>>(*Minutes(command.substr(1))));
        m_testUntilLow = false;
    } else if (command.size() > 1 && command[0] == 'S' && Minutes(command.substr(1, command.find('R') - 1))) {
        m_shutdownPending = true;
    } else {
        return false;
    }
    return true;
}

bool UpsState::Testing(Clock::time_point now) const { return m_testEnd && now < *m_testEnd; }

void UpsState::Advance(Clock::time_point now) {
    if (now <= m_last) {
        return;
    }
    const double seconds = std::chrono::duration<double>(now - m_last).count();
    if (Testing(now) || (m_testEnd && m_last < *m_testEnd)) {
        const double testing = std::chrono::duration<double>(std::min(now, *m_testEnd) - m_last).count();
        m_battery = std::max(BATTERY_LOW, m_battery - FALL_PER_SECOND * testing);
        if (m_testUntilLow && m_battery <= BATTERY_LOW) {
            m_testEnd.reset();
        }
    } else {
        m_battery = std::min(BATTERY_FULL, m_battery + RISE_PER_SECOND * seconds);
    }
    if (m_testEnd && now >= *m_testEnd) {
        m_testEnd.reset();
    }
    m_last = now;
}

double UpsState::Noise(double amplitude) const {
    // A fixed pattern, so that runs repeat: no two neighbours alike.
    static constexpr double PATTERN[] = {0.0, 0.6, -0.4, 1.0, -0.8, 0.2, -1.0, 0.4, -0.2, 0.8, -0.6};
    return amplitude * PATTERN[m_readings % std::size(PATTERN)];
}

std::string UpsState::Q1(Clock::time_point now) {
    Advance(now);
    const bool testing = Testing(now);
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
    const bool low = m_battery <= BATTERY_LOW + 0.005;
    char bits[9];
    std::snprintf(bits, sizeof bits, "%d%d%d%d%d%d%d%d", 0, low ? 1 : 0, 0, 0, 1, testing ? 1 : 0,
                  m_shutdownPending ? 1 : 0, m_beeper ? 1 : 0);
    char reply[64];
    std::snprintf(reply, sizeof reply, "(%05.1f %05.1f %05.1f %03d %04.1f %.2f %04.1f %s", input, input, output, load,
                  frequency, m_battery, TEMPERATURE, bits);
    return reply;
}
