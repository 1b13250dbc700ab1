#include "qt/DialogWindow.h"

DialogWindow::DialogWindow() : m_view(m_window), m_dlg(m_view) { m_window.Attach(m_dlg); }

DialogWindow::~DialogWindow() { m_view.ReleaseWorkers(); }

void DialogWindow::Start() {
    m_dlg.OnInitDialog();
    m_window.FocusFirstControl();
    m_window.show();
}
