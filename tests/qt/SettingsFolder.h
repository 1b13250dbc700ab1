#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

// Keeps the window's settings (XDG_CONFIG_HOME) and its session logs
// (XDG_STATE_HOME) in folders of this process's own while it lives, so that a
// run that changes them (the service panels, the command history, the logs)
// meets neither another run's nor the user's.
class SettingsFolder {
public:
    SettingsFolder() {
        qputenv("XDG_CONFIG_HOME", m_folder.path().toLocal8Bit());
        qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
    }

private:
    QTemporaryDir m_folder;
    QTemporaryDir m_state;
};

// Without a display, Qt's offscreen platform, unless one was chosen.
inline void OffscreenUnlessChosen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}
