#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

// What the window remembers between starts, in the user's configuration
// folder: whether the service panels and the log's time-stamp column are
// shown, the commands sent to each device model, the folder each kind of
// file dialog was last used in, and the automatic cycle's interval.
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
    // The folder a kind of file dialog was last used in; empty when none.
    QString Folder(const QString& kind) const;
    void SetFolder(const QString& kind, const QString& folder);
    // Seconds from one round of the cycle to the next; 0: one round after the other.
    int CycleIntervalSeconds() const;
    void SetCycleIntervalSeconds(int seconds);

private:
    static QString CommandsKey(const QString& model);

    mutable QSettings m_settings;
};
