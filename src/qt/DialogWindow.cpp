#include "qt/DialogWindow.h"

#include <QFile>

#include "qt/WindowOptions.h"

DialogWindow::DialogWindow() : m_view(m_window), m_dlg(m_view) { m_window.Attach(m_dlg); }

DialogWindow::~DialogWindow() { m_view.ReleaseWorkers(); }

void DialogWindow::Start() {
    m_dlg.OnInitDialog();
    m_window.FocusFirstControl();
    m_window.show();
}

void DialogWindow::Start(const WindowOptions& options) {
    if (options.ServicePanels()) {
        m_window.SetServiceView(true);
    }
    Start();
    if (options.UsesUserFolder()) {
        m_dlg.Events().Detail("Working folder: " + QFile::encodeName(options.WorkFolder()).toStdString());
    }
}
