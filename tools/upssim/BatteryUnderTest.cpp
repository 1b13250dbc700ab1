/*
 * Works the battery out from the time passed in, without a timer: Take stores a test's start and
 * length, and Testing and CellVolts calculate from them. A test that has run out is cleared only
 * when Testing is called; until then CellVolts keeps falling along the test's line.
 */
#include "BatteryUnderTest.h"

#include <cctype>

namespace {

constexpr std::chrono::seconds QUICK_TEST{10};
constexpr double HEALTHY_START_VOLTS = 2.10;
constexpr double HEALTHY_FALL_PER_SECOND = 0.002;
constexpr double WEAK_START_VOLTS = 1.90;
constexpr double WEAK_FALL_PER_SECOND = 0.05;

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
    // T0 and T00 ask for no time at all, so they are no test commands.
    return minutes > 0 ? std::optional<int>(minutes) : std::nullopt;
}

}  // namespace

BatteryUnderTest::BatteryUnderTest(const SimOptions& options)
    : m_weak(options.weakBattery), m_refuse(options.refuseTest) {}

bool BatteryUnderTest::Handles(const std::string& command) {
    return command == "T" || command == "TL" || command == "CT" || TestMinutes(command).has_value();
}

std::optional<std::string> BatteryUnderTest::Take(const std::string& command, Clock::time_point now) {
    // Comes before the refusal, so CT stays unanswered with --refuse-test too.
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
        // Relies on the caller having asked Handles first; any other text would dereference an
        // empty optional.
        m_length = std::chrono::minutes(*TestMinutes(command));
    }
    return std::nullopt;
}

bool BatteryUnderTest::Testing(Clock::time_point now) {
    // The voltage ends only a test without a length: a weak battery on T runs its full 10 s, down
    // to 1.40 V.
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
    const double volts = m_weak ? WEAK_START_VOLTS - WEAK_FALL_PER_SECOND * seconds
                                : HEALTHY_START_VOLTS - HEALTHY_FALL_PER_SECOND * seconds;
    // A weak cell would pass zero after 38 s, well within a T1.
    return volts > 0 ? volts : 0;
}
