#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

// Keeps the window's settings in a folder of this process's own while it
// lives (XDG_CONFIG_HOME), so that a run that changes them (the service
// panels, the command history) meets neither another run's nor the user's.
class SettingsFolder {
public:
    SettingsFolder() { qputenv("XDG_CONFIG_HOME", m_folder.path().toLocal8Bit()); }

private:
    QTemporaryDir m_folder;
};

// Without a display, Qt's offscreen platform, unless one was chosen.
inline void OffscreenUnlessChosen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}
