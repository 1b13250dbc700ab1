#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

// What the window remembers between starts, in the user's configuration
// folder: whether the service panels and the log's time-stamp column are
// shown, and the commands sent to each device model.
class WindowSettings {
public:
    WindowSettings();

    bool ServicePanels() const;
    void SetServicePanels(bool shown);
    bool TimeStamps() const;
    void SetTimeStamps(bool shown);
    // The commands sent to this model, oldest first.
    QStringList Commands(const QString& model) const;
    void SetCommands(const QString& model, const QStringList& commands);

private:
    static QString CommandsKey(const QString& model);

    mutable QSettings m_settings;
};
