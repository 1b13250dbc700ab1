#include "BatteryUnderTest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr std::chrono::seconds QUICK_TEST{10};
constexpr double HEALTHY_START_VOLTS = 2.10;
constexpr double HEALTHY_FALL_PER_SECOND = 0.002;
constexpr double WEAK_START_VOLTS = 1.90;
constexpr double WEAK_FALL_PER_SECOND = 0.05;
constexpr const char* RATINGS = "#230.0 004 024.0 50.0";

// The minutes of "T<n>" (one or two digits), or nothing.
std::optional<int> TestMinutes(const std::string& command) {
    if (command.size() < 2 || command.size() > 3 || command[0] != 'T') {
        return std::nullopt;
    }
    int minutes = 0;
    for (std::size_t i = 1; i < command.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(command[i])) == 0) {
            return std::nullopt;
        }
        minutes = minutes * 10 + (command[i] - '0');
    }
    return minutes > 0 ? std::optional<int>(minutes) : std::nullopt;
}

}  // namespace

BatteryUnderTest::BatteryUnderTest(const SimOptions& options)
    : m_weak(options.weakBattery), m_refuse(options.refuseTest) {}

bool BatteryUnderTest::Handles(const std::string& command) {
    return command == "Q1" || command == "F" || command == "T" || command == "TL" || command == "CT" ||
           TestMinutes(command).has_value();
}

std::optional<std::string> BatteryUnderTest::Answer(const std::string& command) {
    const Clock::time_point now = Clock::now();
    if (command == "Q1") {
        return Status(now);
    }
    if (command == "F") {
        return RATINGS;
    }
    if (command == "CT") {
        m_started.reset();
        return std::nullopt;
    }
    if (m_refuse) {
        return "NAK";
    }
    m_started = now;
    if (command == "TL") {
        m_length.reset();
    } else if (command == "T") {
        m_length = QUICK_TEST;
    } else {
        m_length = std::chrono::minutes(*TestMinutes(command));
    }
    return std::nullopt;
}

bool BatteryUnderTest::Testing(Clock::time_point now) {
    if (m_started && (m_length ? now - *m_started >= *m_length : CellVolts(now) <= LOW_CELL_VOLTS)) {
        m_started.reset();
    }
    return m_started.has_value();
}

double BatteryUnderTest::CellVolts(Clock::time_point now) const {
    if (!m_started) {
        return RESTING_CELL_VOLTS;
    }
    const double seconds = std::chrono::duration<double>(now - *m_started).count();
    return m_weak ? WEAK_START_VOLTS - WEAK_FALL_PER_SECOND * seconds
                  : HEALTHY_START_VOLTS - HEALTHY_FALL_PER_SECOND * seconds;
}

// As the preset table's Q1 answer, with the battery's voltage and the test bit.
std::string BatteryUnderTest::Status(Clock::time_point now) {
    const bool testing = Testing(now);
    char text[64];
    std::snprintf(text, sizeof text, "(230.0 230.0 230.0 021 50.0 %.2f 25.0 00001%c01", std::max(CellVolts(now), 0.0),
                  testing ? '1' : '0');
    return text;
}
