#pragma once

#include <QDialog>
#include <unordered_map>

#include "qt/DialogBuilder.h"

class CTestDlg;
class CLogListBox;
class QAction;
class QComboBox;

// The main dialog's window, built from dialog resource 102. It holds no
// state of the program: clicks go to the CTestDlg it is attached to, and
// Esc and the close box both run the dialog's close path.
class MainWindow : public QDialog {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    // The control with this id, nullptr when there is none.
    QWidget* Control(int id) const;
    template <typename Widget>
    Widget* ControlAs(int id) const {
        return qobject_cast<Widget*>(Control(id));
    }
    CLogListBox& LogList() const;
    QComboBox& DeviceCombo() const;
    const DialogUnits& Units() const { return m_layout.Units(); }
    // "About Brevantolemory", offered in the window's context menu.
    QAction& AboutAction() const { return *m_aboutAction; }

    // Routes the buttons, the About item and the close path to the dialog.
    void Attach(CTestDlg& dlg);
    // Gives the focus to the first control in tab order that can take it.
    void FocusFirstControl();
    // A second start of the tool asks the running one to come forward.
    void BringToFront();

    // Esc and the close box end up here.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ConnectButtons();
    void OnClicked(int id);

    DialogBuilder m_layout;
    std::unordered_map<int, QWidget*> m_controls;
    QAction* m_aboutAction = nullptr;
    CTestDlg* m_dlg = nullptr;
    bool m_closePathRan = false;
};
