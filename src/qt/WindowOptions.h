#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The window's command line. The window works in one folder: it reads the
// device list there and writes tmp.txt, tmp.bin and UPSlog.txt there. That is
// the current directory, the folder of -C/--workdir, or with --user-dir (as
// the desktop menu starts it) $XDG_DATA_HOME/brevantolemory, made if missing.
class WindowOptions {
public:
    enum class Action { Run, ShowHelp, ShowVersion, UsageError, Demo };

    // Parses the program's arguments, the program's name first.
    explicit WindowOptions(const QStringList& arguments);

    // The arguments without those the toolkit takes for itself (-platform
    // NAME, -display HOST:N, -style NAME, ...), as the application object
    // would leave them: what the window's own options are checked on before
    // a display is opened.
    static QStringList WithoutToolkitOptions(const QStringList& arguments);

    Action Requested() const { return m_action; }

    // Prints the help, the version or the usage error, or enters the working
    // folder (saying why on standard error when it cannot). Returns the exit
    // code when the program ends here.
    std::optional<int> Apply();

    // The absolute path of the folder the window works in, once entered.
    const QString& WorkFolder() const { return m_workFolder; }
    // --user-dir: the folder is the user's, not one the user named.
    bool UsesUserFolder() const { return m_userFolder; }
    // -C or --user-dir: a folder was asked for, not just the current one.
    bool FolderGiven() const { return m_userFolder || !m_requestedFolder.isEmpty(); }
    // --service: the service panels are shown from the start.
    bool ServicePanels() const { return m_servicePanels; }

private:
    bool EnterWorkFolder();

    Action m_action = Action::Run;
    QString m_message;
    QString m_requestedFolder;
    bool m_userFolder = false;
    bool m_servicePanels = false;
    QString m_workFolder;
};
