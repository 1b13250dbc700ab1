/*
 * Builds the dialog's controls from a template, finds them by their numeric id, and passes clicks,
 * the about action and closing on to a CTestDlg. The window is complete without that object, but
 * its buttons and about action do nothing until Attach() connects them. Closing tells the attached
 * dialog first and ends the QDialog after that.
 */
#include "ui/qt/MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <array>
#include <utility>

#include "ui/AppText.h"
#include "ui/CTestDlg.h"
#include "ui/ControlIds.h"
#include "ui/DialogTemplate.h"
#include "ui/qt/AppIcon.h"
#include "ui/qt/CLogListBox.h"
#include "ui/qt/Latin1Text.h"

namespace {

using Handler = void (CTestDlg::*)();

// The buttons' click handlers, in the order of the dialog's command table.
constexpr std::array<std::pair<int, Handler>, 12> CLICK_HANDLERS = {{
    {ctl::IDC_UPS_SELECT_FILE, &CTestDlg::OnSelectUpsFirmware},
    {ctl::IDC_OPEN_DEVICE, &CTestDlg::OnOpenDevice},
    {ctl::IDC_CLEAR_LOG, &CTestDlg::OnClearLog},
    {ctl::IDC_SEND_COMMAND, &CTestDlg::OnSendCommand},
    {ctl::IDC_BEGIN_AUTO_SEND, &CTestDlg::OnBeginAutoSend},
    {ctl::IDC_STOP_AUTO_SEND, &CTestDlg::OnStopAutoSend},
    {ctl::IDC_UPS_UPDATE, &CTestDlg::OnUpsUpdateFirmware},
    {ctl::IDC_CLOSE_DEVICE, &CTestDlg::OnCloseDevice},
    {ctl::IDC_CANCEL_UPDATE, &CTestDlg::OnCancelUpdate},
    {ctl::IDC_PROTECT_SECTION, &CTestDlg::OnUpdateProtectSection},
    {ctl::IDC_USB_SELECT_FILE, &CTestDlg::OnSelectUsbFirmware},
    {ctl::IDC_USB_UPDATE, &CTestDlg::OnCardUpdateFirmware},
}};

}  // namespace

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

// Gives null for an id the template does not hold, so callers have to check or be sure of the id.
QWidget* MainWindow::Control(int id) const {
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

CLogListBox& MainWindow::LogList() const { return *ControlAs<CLogListBox>(ctl::IDC_LOG_LIST); }

QComboBox& MainWindow::DeviceCombo() const { return *ControlAs<QComboBox>(ctl::IDC_DEVICE_COMBO); }

// Meant to run once, as a second call would connect every handler twice. Only the address is kept,
// so dlg has to outlive the clicks and the closing of this window.
void MainWindow::Attach(CTestDlg& dlg) {
    m_dlg = &dlg;
    ConnectButtons();
    connect(m_aboutAction, &QAction::triggered, this,
            [this] { m_dlg->OnSysCommand(IDM_ABOUTBOX); });
}

void MainWindow::ConnectButtons() {
    for (const auto& [id, handler] : CLICK_HANDLERS) {
        auto* button = ControlAs<QAbstractButton>(id);
        // An id in the table without a button in the template is passed over.
        if (button != nullptr) {
            connect(button, &QAbstractButton::clicked, this,
                    [this, handler = handler] { (m_dlg->*handler)(); });
        }
    }
}

void MainWindow::BringToFront() {
    // Comes first because raising alone does not bring back a minimized window; it also undoes a
    // maximized one.
    showNormal();
    raise();
    activateWindow();
}

// Escape and the title bar's close button both end here through QDialog.
void MainWindow::reject() {
    if (m_dlg != nullptr && !m_closePathRan) {
        // Set before the call, so that a close handler that leads back here does not run a second
        // time.
        m_closePathRan = true;
        m_dlg->OnSysCommand(SC_CLOSE);
    }
    QDialog::reject();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter does nothing here: no control is a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepted so that the key does not travel on to a parent widget. Other keys go to
        // QDialog, which turns Escape into reject().
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
