/*
 * Turns the outcome of a battery test into the texts the window shows. The constructor settles
 * everything once: pass or fail, an explanation (a summary of the readings on success, the
 * reported reason otherwise) and the end time as local text. The headline and the strip line are
 * put together from these on request.
 */
#include "qt/BatteryVerdict.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

#include "qt/Latin1Text.h"

namespace {

QString Volts(double value) { return QString::number(value, 'f', 2) + QStringLiteral(" V"); }

// What a passed test showed: how long the UPS tested, and its battery
// voltage before and at its lowest while it did.
QString PassedSummary(const BatteryTestResult& test) {
    QString summary = QStringLiteral("the UPS tested for %1 s").arg(test.testSeconds, 0, 'f', 1);
    if (!test.command.empty()) {
        summary += QStringLiteral(" (") + ToQString(test.command) + QLatin1Char(')');
    }
    // Stays empty when no reading carries a voltage, and the phrase is then left out. Readings of
    // 26.4, none and 25.1 give "at least 25.10 V during it".
    std::optional<double> lowest;
    for (const BatteryReading& reading : test.readings) {
        if (reading.status.batteryVoltage && (!lowest || *reading.status.batteryVoltage < *lowest)) {
            lowest = reading.status.batteryVoltage;
        }
    }
    QStringList volts;
    if (test.before && test.before->batteryVoltage) {
        volts.append(Volts(*test.before->batteryVoltage) + QStringLiteral(" before"));
    }
    if (lowest) {
        volts.append(QStringLiteral("at least ") + Volts(*lowest) + QStringLiteral(" during it"));
    }
    if (!volts.isEmpty()) {
        summary += QStringLiteral("; battery voltage ") + volts.join(QStringLiteral(", "));
    }
    return summary;
}

}  // namespace

// The explanation's initializer reads m_passed, so m_passed must stay declared before it in the
// class.
BatteryVerdict::BatteryVerdict(const OperationResult& result, const BatteryTestResult& test,
                               std::chrono::system_clock::time_point ended)
    : m_passed(result.Succeeded()),
      m_explanation(m_passed ? PassedSummary(test) : ToQString(result.reason)),
      m_ended(QDateTime::fromMSecsSinceEpoch(
                  std::chrono::duration_cast<std::chrono::milliseconds>(ended.time_since_epoch()).count())
                  .toString(QStringLiteral("HH:mm:ss"))) {}

QString BatteryVerdict::Headline() const {
    return m_passed ? QStringLiteral("Battery test passed") : QStringLiteral("Battery test failed");
}

QString BatteryVerdict::StripText() const {
    const QString text = Headline() + QStringLiteral(" at ") + m_ended;
    // An empty reason leaves the line ending at the time, without a dangling colon.
    return m_explanation.isEmpty() ? text : text + QStringLiteral(": ") + m_explanation;
}
