#pragma once

#include <QDialog>
#include <QRect>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Event.h"
#include "qt/CommandHistory.h"
#include "qt/DialogBuilder.h"
#include "qt/WindowSettings.h"

class CTestDlg;
class CLogListBox;
class CycleChart;
class QAction;
class QComboBox;
class QLineEdit;
class StatusStrip;

// The main dialog's window, built from dialog resource 102. It holds no
// state of the program: clicks go to the CTestDlg it is attached to, and
// Esc and the close box both run the dialog's close path (after asking,
// while a firmware update runs).
//
// Beyond the dialog: the service view (the automatic cycle's and both
// firmware updates' controls where the template places them, a status strip
// of the last Q1 reading and a chart of the cycle), a log that can be copied
// and saved, Enter to send and Up/Down to recall commands, and a window that
// can grow, the log taking the room. The context menu offers these.
class MainWindow : public QDialog {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The control with this id, nullptr when there is none.
    QWidget* Control(int id) const;
    template <typename Widget>
    Widget* ControlAs(int id) const {
        return qobject_cast<Widget*>(Control(id));
    }
    CLogListBox& LogList() const;
    QComboBox& DeviceCombo() const;
    const DialogUnits& Units() const { return m_layout.Units(); }
    StatusStrip& Strip() const { return *m_strip; }
    CycleChart& Chart() const { return *m_chart; }
    const CommandHistory& History() const { return m_history; }

    // The context menu's items.
    QAction& AboutAction() const { return *m_aboutAction; }
    QAction& CopyAction() const { return *m_copyAction; }
    QAction& SelectAllAction() const { return *m_selectAllAction; }
    QAction& SaveLogAction() const { return *m_saveLogAction; }
    QAction& TimeStampsAction() const { return *m_timeStampsAction; }
    QAction& ServicePanelsAction() const { return *m_serviceAction; }
    QAction& ChartAction() const { return *m_chartAction; }

    // Routes the buttons, the About item and the close path to the dialog.
    void Attach(CTestDlg& dlg);
    // Gives the focus to the first control in tab order that can take it.
    void FocusFirstControl();
    // A second start of the tool asks the running one to come forward.
    void BringToFront();

    // Shows or hides the service view; the menu item follows. Not remembered
    // (the menu item remembers what the user chooses).
    void SetServiceView(bool shown);
    bool ServiceView() const { return m_serviceView; }
    // A Status event: the strip and the chart take Q1 readings.
    void ShowStatus(const Event& event);
    // Writes the dialog's whole event log (every line and detail, with its
    // time); false, after a box that says why, when it could not.
    bool SaveLogTo(const QString& path);

    // Esc and the close box end up here.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void AddSeparator();
    void ConnectButtons();
    void OnClicked(int id);
    void SaveLog();
    bool RecallCommand(int key);
    bool ConfirmStopUpdate();
    void PlaceControls();

    DialogBuilder m_layout;
    std::unordered_map<int, QWidget*> m_controls;
    // Every control with its place in the template's client area.
    std::vector<std::pair<QWidget*, QRect>> m_places;
    WindowSettings m_settings;
    CommandHistory m_history{m_settings};
    StatusStrip* m_strip = nullptr;
    CycleChart* m_chart = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_selectAllAction = nullptr;
    QAction* m_saveLogAction = nullptr;
    QAction* m_timeStampsAction = nullptr;
    QAction* m_serviceAction = nullptr;
    QAction* m_chartAction = nullptr;
    CTestDlg* m_dlg = nullptr;
    bool m_closePathRan = false;
    bool m_serviceView = false;
    bool m_askingToStop = false;
    QSize m_dialogSize;
    // The height the status strip takes below the dialog, 0 while hidden.
    int m_stripHeight = 0;
};
