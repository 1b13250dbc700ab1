#include "UpsState.h"

#include <cstdio>

namespace {

constexpr double MAINS = 230.0;
constexpr double FREQUENCY = 50.0;
constexpr double TEMPERATURE = 25.0;
constexpr int LOAD = 21;
// A step in the load every so often while live: 21 % and 38 % by turns.
constexpr std::chrono::seconds LOAD_STEP{20};
constexpr int STEPPED_LOAD = 38;
// The mains that a boost raises and a trim lowers to MAINS.
constexpr double LOW_MAINS = 200.0;
constexpr double HIGH_MAINS = 255.0;

// The input voltage and bit b5 of each state; the output is MAINS.
double InputVolts(PowerState power) {
    switch (power) {
        case PowerState::OnBattery:
            return 0.0;
        case PowerState::Boost:
            return LOW_MAINS;
        case PowerState::Trim:
            return HIGH_MAINS;
        case PowerState::Mains:
        case PowerState::Bypass:
        case PowerState::Failed:
            break;
    }
    return MAINS;
}

int Bit(bool set) { return set ? 1 : 0; }

}  // namespace

UpsState::UpsState(const SimOptions& options, Clock::time_point start)
    : m_live(options.live), m_power(options.power), m_start(start), m_battery(options) {}

std::optional<UpsState::Taken> UpsState::Take(const std::string& command, Clock::time_point now) {
    if (BatteryUnderTest::Handles(command)) {
        return Taken{m_battery.Take(command, now)};
    }
    if (OutputShutdown::Handles(command)) {
        m_shutdown.Take(command, now);
    } else if (command == "Q") {
        m_beeper = !m_beeper;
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
    const bool outputOff = m_shutdown.OutputOff(now);
    ++m_readings;
    double input = InputVolts(m_power);
    double output = outputOff ? 0.0 : MAINS;
    double frequency = FREQUENCY;
    int load = outputOff ? 0 : LOAD;
    if (m_live) {
        input += input > 0 ? Noise(1.5) : 0.0;
        output += output > 0 ? Noise(0.3) : 0.0;
        frequency += Noise(0.1);
        load = outputOff ? 0 : (now - m_start) / LOAD_STEP % 2 == 0 ? LOAD : STEPPED_LOAD;
    }
    // b7 utility fail, b6 battery low, b5 bypass / boost / trim (not with the
    // output off), b4 failed, b3 standby type, b2 test, b1 shutdown, b0 beeper.
    const bool low = cellVolts <= BatteryUnderTest::LOW_CELL_VOLTS;
    const bool passing = !outputOff && (m_power == PowerState::Bypass || m_power == PowerState::Boost ||
                                        m_power == PowerState::Trim);
    char bits[9];
    std::snprintf(bits, sizeof bits, "%d%d%d%d%d%d%d%d", Bit(m_power == PowerState::OnBattery), Bit(low),
                  Bit(passing), Bit(m_power == PowerState::Failed), 1, Bit(testing), Bit(m_shutdown.Active(now)),
                  Bit(m_beeper));
    char reply[64];
    std::snprintf(reply, sizeof reply, "(%05.1f %05.1f %05.1f %03d %04.1f %.2f %04.1f %s", input, input, output, load,
                  frequency, cellVolts, TEMPERATURE, bits);
    return reply;
}
