#pragma once

#include <QDialog>
#include <QRect>
#include <QTimer>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Event.h"
#include "base/UnitIdentity.h"
#include "qt/CommandHistory.h"
#include "qt/DialogBuilder.h"
#include "qt/FileFolders.h"
#include "qt/WindowSettings.h"

class BatteryVerdict;
class CTestDlg;
class CLogListBox;
class CycleChart;
class QAction;
class QComboBox;
class QLineEdit;
class QMessageBox;
class QSpinBox;
class StatusStrip;
class UpdateStatus;

// The main dialog's window, built from dialog resource 102. It holds no
// state of the program: clicks go to the CTestDlg it is attached to, and
// Esc and the close box both run the dialog's close path (after asking,
// while a firmware update or the automatic cycle runs; the question goes
// away by itself when what it asked about ends).
//
// Beyond the dialog: the service view (the automatic cycle's and both
// firmware updates' controls where the template places them, a line on the
// update's time and result, a status strip of the last Q1 reading and a
// chart of the cycle), a log that can be copied and saved and whose folder
// of session logs can be opened, Enter to send (and empty the box) and
// Up/Down to recall commands, and a window that can grow, the log taking the
// room. The context menu offers these.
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
    UpdateStatus& UpdateLine() const { return *m_updateStatus; }
    CycleChart& Chart() const { return *m_chart; }
    const CommandHistory& History() const { return m_history; }
    FileFolders& Folders() { return m_folders; }

    // The context menu's items.
    QAction& AboutAction() const { return *m_aboutAction; }
    QAction& CopyAction() const { return *m_copyAction; }
    QAction& SelectAllAction() const { return *m_selectAllAction; }
    QAction& SaveLogAction() const { return *m_saveLogAction; }
    QAction& LogFolderAction() const { return *m_logFolderAction; }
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
    // An exchange: the strip and the chart take Q1 readings.
    void ShowStatus(const Event& event);
    // The other events the window follows beyond showing them: progress
    // and results of an update, the cycle's end, a device opened or closed.
    void Follow(const Event& event);
    // A worker is about to show a box. During an update that is the
    // transfer's closing report (or the readiness check's failure): the
    // update's time is over, and a question about stopping it goes.
    void WorkerBoxComing();
    // Where the session logs are kept ("Open Log Folder").
    void SetSessionLogFolder(std::filesystem::path folder);
    // What Save Log proposes: a name with the date and time, in the folder
    // it was last used in, else the user's documents folder (the home folder
    // without one).
    static QString ProposedLogFile(const QString& folder = FileFolders::DefaultFolder(FileFolders::Kind::Log));
    // Writes the dialog's whole event log (every line and detail, with its
    // time) after a header (the tool's version, the unit, the date); false,
    // after a box that says why, when it could not.
    bool SaveLogTo(const QString& path);

    // The unit that is open, as the title names it ("TR3000 — /dev/hidraw3
    // — SN 0421"); empty while none is.
    QString UnitText() const;
    // The open unit went away (told by the dialog's view): the window goes
    // to the closed state, once any work under way has ended.
    void DeviceLost(const std::string& reason);
    // Before "Update Firmware" starts: what will be sent to which unit,
    // confirmed by the user. True to go on.
    bool ConfirmUpdate(int updateButton);

    // A firmware file was chosen for the UPS or the USB panel: the panel shows it.
    void FirmwareFileChosen(FileFolders::Kind kind, const QString& path);

    // Esc and the close box end up here.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void AddSeparator();
    void ConnectInputs();
    void ConnectInput(int id, QWidget* control);
    void ConnectButtons();
    void OnClicked(int id);
    void SaveLog();
    bool RecallCommand(int key);
    // What a close would end.
    enum class Work { None, Update, Cycle };
    Work RunningWork() const;
    bool ConfirmStop(Work work);
    void TakeDownQuestion(Work ended);
    void OpenLogFolder();
    void SendFromCommandBox();
    void PlaceControls();
    void ApplyTabOrder();
    // The status strip, the chart and the update line belong to one unit.
    void UnitOpened(const UnitIdentity& unit);
    void UnitClosed();
    void HandleLoss();
    // "Battery Test" goes with an open unit that nothing else holds, and
    // stays while its test runs, as "Stop Battery Test".
    void UpdateBatteryTestButton();
    // The seconds between the cycle's rounds: kept between starts, told to
    // the dialog as a cycle begins, not changed while one runs.
    void SetUpCycleInterval(QSpinBox& interval);
    void ApplyCycleInterval();
    void BatteryTestEnded(const Event& result);
    void FollowState(const StateEvent& state);
    void ShowBatteryVerdict(const BatteryVerdict& verdict);

    DialogBuilder m_layout;
    std::unordered_map<int, QWidget*> m_controls;
    // Every control with its place in the template's client area.
    std::vector<std::pair<QWidget*, QRect>> m_places;
    WindowSettings m_settings;
    CommandHistory m_history{m_settings};
    FileFolders m_folders{m_settings};
    StatusStrip* m_strip = nullptr;
    UpdateStatus* m_updateStatus = nullptr;
    CycleChart* m_chart = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_selectAllAction = nullptr;
    QAction* m_saveLogAction = nullptr;
    QAction* m_logFolderAction = nullptr;
    QAction* m_timeStampsAction = nullptr;
    QAction* m_serviceAction = nullptr;
    QAction* m_chartAction = nullptr;
    CTestDlg* m_dlg = nullptr;
    bool m_closePathRan = false;
    // "Battery Test" was pressed: the next battery test result is its verdict.
    bool m_batteryTestAsked = false;
    bool m_serviceView = false;
    // The question asked before a close, while it is on screen.
    QMessageBox* m_closeQuestion = nullptr;
    Work m_askedAbout = Work::None;
    std::filesystem::path m_sessionLogFolder;
    QString m_caption;
    std::optional<UnitIdentity> m_unit;
    // The unit the update line's last words are about.
    std::optional<UnitIdentity> m_updateUnit;
    // A unit went away while work was under way: asked again until handled.
    std::string m_lossReason;
    QTimer m_lossRetry;
    QSize m_dialogSize;
    // The height the update line and the status strip take below the
    // dialog, 0 while hidden.
    int m_belowHeight = 0;
};
