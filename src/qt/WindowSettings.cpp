#include "qt/WindowSettings.h"

#include <QUrl>

namespace {

constexpr const char* PROGRAM = "brevantolemory";
constexpr const char* SERVICE_PANELS_KEY = "window/servicePanels";
constexpr const char* TIME_STAMPS_KEY = "window/timeStamps";
constexpr const char* COMMANDS_GROUP = "commands/";
constexpr const char* FOLDERS_GROUP = "folders/";
constexpr const char* CYCLE_INTERVAL_KEY = "window/cycleIntervalSeconds";

}  // namespace

// The names are given here, so the store does not depend on the names set on the application
// object.
WindowSettings::WindowSettings()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(PROGRAM), QLatin1String(PROGRAM)) {}

bool WindowSettings::ServicePanels() const { return m_settings.value(QLatin1String(SERVICE_PANELS_KEY), false).toBool(); }

void WindowSettings::SetServicePanels(bool shown) { m_settings.setValue(QLatin1String(SERVICE_PANELS_KEY), shown); }

bool WindowSettings::TimeStamps() const { return m_settings.value(QLatin1String(TIME_STAMPS_KEY), false).toBool(); }

void WindowSettings::SetTimeStamps(bool shown) { m_settings.setValue(QLatin1String(TIME_STAMPS_KEY), shown); }

// A model name may hold characters that a settings key may not.
QString WindowSettings::CommandsKey(const QString& model) {
    // A slash would open a subgroup, so "A/B 1" is stored as commands/A%2FB%201. The encoded text
    // is plain ASCII, which fromLatin1 keeps unchanged.
    return QLatin1String(COMMANDS_GROUP) + QString::fromLatin1(QUrl::toPercentEncoding(model));
}

QStringList WindowSettings::Commands(const QString& model) const {
    return m_settings.value(CommandsKey(model)).toStringList();
}

void WindowSettings::SetCommands(const QString& model, const QStringList& commands) {
    m_settings.setValue(CommandsKey(model), commands);
}

QString WindowSettings::Folder(const QString& kind) const {
    return m_settings.value(QLatin1String(FOLDERS_GROUP) + kind).toString();
}

void WindowSettings::SetFolder(const QString& kind, const QString& folder) {
    m_settings.setValue(QLatin1String(FOLDERS_GROUP) + kind, folder);
}

int WindowSettings::CycleIntervalSeconds() const { return m_settings.value(QLatin1String(CYCLE_INTERVAL_KEY), 0).toInt(); }

void WindowSettings::SetCycleIntervalSeconds(int seconds) {
    m_settings.setValue(QLatin1String(CYCLE_INTERVAL_KEY), seconds);
}
