#pragma once

#include <memory>

#include "qt/MainWindow.h"
#include "qt/QtDialogView.h"
#include "qt/SessionLog.h"
#include "qt/SingleInstance.h"

class CTestDlg;
class EventLog;
class WindowOptions;

// The main dialog as one piece: its window, the view the dialog reaches the
// window through, the dialog itself, attached to each other, and the session
// log that keeps what the dialog reports on disk. Destroyed in reverse: the
// session log first, then the dialog (and its workers), the window last.
class DialogWindow {
public:
    DialogWindow();
    // Lets go of any worker still waiting on the window before the dialog
    // waits for its workers.
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Starts the session log, runs the dialog's start-up and shows the window.
    void Start();
    // The same as the command line asks: the service view, and a detail
    // that names the folder the window works in when it chose the folder.
    void Start(const WindowOptions& options);

    // A later start of the tool asked this window to come forward, with its
    // options: done as far as it can be; why not, when it cannot.
    QString TakeRequest(const SingleInstance::Request& request);

    MainWindow& Window() { return m_window; }
    QtDialogView& View() { return m_view; }
    CTestDlg& Dialog() { return *m_dlg; }
    // What the dialog has reported, as the session log takes it.
    EventLog& Events();
    // Nothing before Start().
    const SessionLog* Session() const { return m_session.get(); }

private:
    void StartSession(const QString& workFolder);

    MainWindow m_window;
    QtDialogView m_view;
    std::unique_ptr<CTestDlg> m_dlg;
    std::unique_ptr<SessionLog> m_session;
    QString m_workFolder;
};
