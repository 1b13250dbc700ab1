#include "qt/MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>

#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogTemplate.h"
#include "qt/AppIcon.h"
#include "qt/CLogListBox.h"
#include "qt/Latin1Text.h"


MainWindow::MainWindow(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_layout(*this, MainDialogTemplate()) {
    for (QWidget* control : m_layout.Controls()) {
        m_controls.emplace(control->property(DialogBuilder::CONTROL_ID_PROPERTY).toInt(), control);
    }
    setWindowIcon(AppIcon());
    m_aboutAction = new QAction(ToQString(APP_ABOUT_CAPTION), this);
    addAction(m_aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

QWidget* MainWindow::Control(int id) const {
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

CLogListBox& MainWindow::LogList() const { return *ControlAs<CLogListBox>(ctl::IDC_LOG_LIST); }

QComboBox& MainWindow::DeviceCombo() const { return *ControlAs<QComboBox>(ctl::IDC_DEVICE_COMBO); }

void MainWindow::Attach(CTestDlg& dlg) {
    m_dlg = &dlg;
    ConnectButtons();
    connect(m_aboutAction, &QAction::triggered, this,
            [this] { m_dlg->OnSysCommand(IDM_ABOUTBOX); });
}

void MainWindow::ConnectButtons() {
    for (const auto& [id, control] : m_controls) {
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            connect(button, &QAbstractButton::clicked, this, [this, id = id] { OnClicked(id); });
        }
    }
}

// The buttons' click handlers, in the order of the dialog's command table.
void MainWindow::OnClicked(int id) {
    using namespace ctl;
    switch (id) {
    case IDC_UPS_SELECT_FILE: m_dlg->OnSelectUpsFirmware(); break;
    case IDC_OPEN_DEVICE: m_dlg->OnOpenDevice(); break;
    case IDC_CLEAR_LOG: m_dlg->OnClearLog(); break;
    case IDC_SEND_COMMAND: m_dlg->OnSendCommand(); break;
    case IDC_BEGIN_AUTO_SEND: m_dlg->OnBeginAutoSend(); break;
    case IDC_STOP_AUTO_SEND: m_dlg->OnStopAutoSend(); break;
    case IDC_UPS_UPDATE: m_dlg->OnUpsUpdateFirmware(); break;
    case IDC_CLOSE_DEVICE: m_dlg->OnCloseDevice(); break;
    case IDC_CANCEL_UPDATE: m_dlg->OnCancelUpdate(); break;
    case IDC_PROTECT_SECTION: m_dlg->OnUpdateProtectSection(); break;
    case IDC_USB_SELECT_FILE: m_dlg->OnSelectUsbFirmware(); break;
    case IDC_USB_UPDATE: m_dlg->OnCardUpdateFirmware(); break;
    default: break;  // check boxes without a handler
    }
}

void MainWindow::FocusFirstControl() {
    for (QWidget* control : m_layout.Controls()) {
        if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() &&
            control->isVisibleTo(this)) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void MainWindow::BringToFront() {
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::reject() {
    if (m_dlg != nullptr && !m_closePathRan) {
        m_closePathRan = true;
        m_dlg->OnSysCommand(SC_CLOSE);
    }
    QDialog::reject();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter does nothing here: no control is a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
