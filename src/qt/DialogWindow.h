#pragma once

#include "dialog/CTestDlg.h"
#include "qt/MainWindow.h"
#include "qt/QtDialogView.h"

class WindowOptions;

// The main dialog as one piece: its window, the view the dialog reaches the
// window through, and the dialog itself, attached to each other. Destroyed
// in reverse: the dialog (and its workers) first, the window last.
class DialogWindow {
public:
    DialogWindow();
    // Lets go of any worker still waiting on the window before the dialog
    // waits for its workers.
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Runs the dialog's start-up and shows the window.
    void Start();
    // The same as the command line asks: the service view, and a detail
    // that names the folder the window works in when it chose the folder.
    void Start(const WindowOptions& options);

    MainWindow& Window() { return m_window; }
    QtDialogView& View() { return m_view; }
    CTestDlg& Dialog() { return m_dlg; }

private:
    MainWindow m_window;
    QtDialogView m_view;
    CTestDlg m_dlg;
};
