#include "qt/MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/BuildVersion.h"
#include "base/IsoTime.h"
#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "base/ControlIds.h"
#include "dialog/DialogTemplate.h"
#include "firmware/TransferProfiles.h"
#include "qt/AppIcon.h"
#include "qt/BatteryVerdict.h"
#include "qt/CLogListBox.h"
#include "qt/ControlAccessibility.h"
#include "qt/CycleChart.h"
#include "qt/Latin1Text.h"
#include "qt/PanelProgressBar.h"
#include "qt/PlainTextBox.h"
#include "qt/StatusStrip.h"
#include "qt/UpdateConfirmation.h"
#include "qt/UpdateStatus.h"

namespace {

constexpr const char* STOP_UPDATE_QUESTION =
    "A firmware update is running. Stop it and close the window?\n\n"
    "A device whose update was stopped may not work until it is updated again.";
constexpr const char* STOP_CYCLE_QUESTION =
    "The automatic command cycle is running. Stop it and close the window?";
// "brevantolemory-log-2026-12-16_07-06-39.txt"
constexpr const char* LOG_FILE_PATTERN = "'brevantolemory-log-'yyyy-MM-dd_HH-mm-ss'.txt'";
constexpr const char* BATTERY_TEST_CAPTION = "Battery Test";
constexpr const char* STOP_BATTERY_TEST_CAPTION = "Stop Battery Test";
// How often a unit that went away during work is looked at again, until the
// work has ended and the window could close it.
constexpr std::chrono::milliseconds LOSS_RETRY{200};
// A day: a cycle that reads a unit less often is a job for the command line.
constexpr int MOST_CYCLE_INTERVAL_SECONDS = 24 * 60 * 60;
constexpr const char* UPDATE_IMAGE = "tmp.bin";
// Between the parts of a unit's name in the title.
constexpr char16_t TITLE_SEPARATOR[] = u" \u2014 ";

// Controls of the service view that no control state of the dialog ever
// enables: the cycle's check boxes, the panels' labels and frames, the card's
// progress bar. They are enabled while shown, so the commands can be picked.
bool EnabledWhileShown(int id) {
    using namespace ctl;
    switch (id) {
    case IDC_AUTO_LABEL: case IDC_CHK_Q1: case IDC_CHK_LF: case IDC_CHK_BL: case IDC_CHK_V:
    case IDC_CHK_V2: case IDC_CHK_V3: case IDC_CHK_BTUN: case IDC_CHK_SI: case IDC_CHK_BRR:
    case IDC_CHK_UAS: case IDC_CHK_CF: case IDC_CHK_CF2: case IDC_CHK_FWV: case IDC_UPS_GROUP:
    case IDC_UPS_PROGRESS_LABEL: case IDC_USB_GROUP: case IDC_USB_PROGRESS_LABEL: case IDC_USB_PROGRESS:
        return true;
    default:
        return false;
    }
}

// A widget without the property yields 0, as an invalid QVariant converts to 0.
int ControlId(const QWidget* control) { return control->property(DialogBuilder::CONTROL_ID_PROPERTY).toInt(); }

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_layout(*this, MainDialogTemplate()) {
    for (QWidget* control : m_layout.Controls()) {
        m_controls.emplace(ControlId(control), control);
        m_places.emplace_back(control, control->geometry());
        ControlAccessibility::Describe(*control, ControlId(control));
    }
    m_caption = windowTitle();
    m_lossRetry.setInterval(LOSS_RETRY);
    connect(&m_lossRetry, &QTimer::timeout, this, &MainWindow::HandleLoss);
    setWindowIcon(AppIcon());
    // The dialog's size is the least; the window may grow from there.
    m_dialogSize = size();
    setMinimumSize(m_dialogSize);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    m_strip = new StatusStrip(this);
    m_strip->hide();
    m_updateStatus = new UpdateStatus(this);
    m_updateStatus->hide();
    m_chart = new CycleChart(this);
    m_chart->SetFolders(m_folders);
    CreateActions();
    setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* edit = ControlAs<QLineEdit>(ctl::IDC_COMMAND_EDIT);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::returnPressed, this, &MainWindow::SendFromCommandBox);
    connect(&DeviceCombo(), &QComboBox::currentTextChanged, this,
            [this](const QString& model) { m_history.SetModel(model); });
    LogList().SetTimeColumnShown(m_settings.TimeStamps());
    SetServiceView(m_settings.ServicePanels());
}

MainWindow::~MainWindow() = default;

void MainWindow::AddSeparator() {
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
}

void MainWindow::CreateActions() {
    const auto add = [this](const char* text, bool checkable = false) {
        auto* action = new QAction(QLatin1String(text), this);
        action->setCheckable(checkable);
        addAction(action);
        return action;
    };
    m_copyAction = add("Copy");
    m_copyAction->setShortcut(QKeySequence::Copy);
    connect(m_copyAction, &QAction::triggered, this, [this] { LogList().CopySelection(); });
    m_selectAllAction = add("Select All");
    m_selectAllAction->setShortcut(QKeySequence::SelectAll);
    connect(m_selectAllAction, &QAction::triggered, this, [this] { LogList().SelectAll(); });
    m_saveLogAction = add("Save Log...");
    m_saveLogAction->setShortcut(QKeySequence::Save);
    connect(m_saveLogAction, &QAction::triggered, this, &MainWindow::SaveLog);
    m_logFolderAction = add("Open Log Folder");
    m_logFolderAction->setEnabled(false);
    connect(m_logFolderAction, &QAction::triggered, this, &MainWindow::OpenLogFolder);
    AddSeparator();

    m_timeStampsAction = add("Time Stamps", true);
    m_timeStampsAction->setChecked(m_settings.TimeStamps());
    connect(m_timeStampsAction, &QAction::toggled, this, [this](bool on) { LogList().SetTimeColumnShown(on); });
    connect(m_timeStampsAction, &QAction::triggered, this, [this](bool on) { m_settings.SetTimeStamps(on); });
    m_serviceAction = add("Service panels", true);
    connect(m_serviceAction, &QAction::toggled, this, &MainWindow::SetServiceView);
    connect(m_serviceAction, &QAction::triggered, this, [this](bool on) { m_settings.SetServicePanels(on); });
    m_chartAction = add("Chart", true);
    m_chartAction->setVisible(false);
    connect(m_chartAction, &QAction::toggled, this, [this](bool on) {
        if (on) {
            m_chart->ShowBeside(*this);
        } else {
            m_chart->hide();
        }
    });
    connect(m_chart, &CycleChart::shownChanged, m_chartAction, &QAction::setChecked);
    connect(m_chart, &CycleChart::shownChanged, &m_strip->ChartButton(), &QAbstractButton::setChecked);
    connect(&m_strip->ChartButton(), &QAbstractButton::toggled, m_chartAction, &QAction::setChecked);
    AddSeparator();

    m_aboutAction = add(APP_ABOUT_CAPTION);
}

QWidget* MainWindow::Control(int id) const {
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

// Dereferenced without a test: ControlAs gives nullptr for an unknown id or another widget class,
// so the template must hold this control as a CLogListBox.
CLogListBox& MainWindow::LogList() const { return *ControlAs<CLogListBox>(ctl::IDC_LOG_LIST); }

QComboBox& MainWindow::DeviceCombo() const { return *ControlAs<QComboBox>(ctl::IDC_DEVICE_COMBO); }

void MainWindow::Attach(CTestDlg& dlg) {
    m_dlg = &dlg;
    ConnectInputs();
    ConnectButtons();
    connect(m_aboutAction, &QAction::triggered, this,
            [this] { m_dlg->OnSysCommand(IDM_ABOUTBOX); });
}

// What the user changes goes to the dialog as it changes (before a click's
// handler, which reads it), so that the dialog's form holds what the
// controls show.
void MainWindow::ConnectInputs() {
    for (const auto& [id, control] : m_controls) {
        ConnectInput(id, control);
    }
    connect(&DeviceCombo(), &QComboBox::currentIndexChanged, this, [this](int index) { m_dlg->SelectDevice(index); });
}

void MainWindow::ConnectInput(int id, QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control); button != nullptr && button->isCheckable()) {
        connect(button, &QAbstractButton::toggled, this, [this, id](bool checked) { m_dlg->SetCheck(id, checked); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        connect(edit, &QLineEdit::textChanged, this,
                [this, id](const QString& text) { m_dlg->SetControlText(id, ToLatin1(text)); });
    }
}

void MainWindow::ConnectButtons() {
    // Covers the buttons that exist now, check boxes included. Those that SetServiceView makes
    // later are connected there.
    for (const auto& [id, control] : m_controls) {
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            // The init capture copies the id, as a structured binding cannot be captured directly
            // in C++17.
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
    case IDC_SEND_COMMAND:
        m_history.Add(ControlAs<QLineEdit>(IDC_COMMAND_EDIT)->text());
        m_dlg->OnSendCommand();
        break;
    case IDC_BEGIN_AUTO_SEND:
        ApplyCycleInterval();
        m_dlg->OnBeginAutoSend();
        break;
    case IDC_STOP_AUTO_SEND: m_dlg->OnStopAutoSend(); break;
    case IDC_UPS_UPDATE:
        if (ConfirmUpdate(id)) {
            m_dlg->OnUpsUpdateFirmware();
        }
        break;
    case IDC_CLOSE_DEVICE: m_dlg->OnCloseDevice(); break;
    case IDC_CANCEL_UPDATE: m_dlg->OnCancelUpdate(); break;
    case IDC_PROTECT_SECTION: m_dlg->OnUpdateProtectSection(); break;
    case IDC_USB_SELECT_FILE: m_dlg->OnSelectUsbFirmware(); break;
    case IDC_USB_UPDATE:
        if (ConfirmUpdate(id)) {
            m_dlg->OnCardUpdateFirmware();
        }
        break;
    // A second click while the test runs ends it, as Ctrl-C does on the command line.
    case IDC_BATTERY_TEST:
        if (m_dlg->BatteryTestRunning()) {
            m_dlg->OnStopBatteryTest();
        } else {
            m_batteryTestAsked = true;
            m_dlg->OnBatteryTest();
            // A test that already ended has its result on the way, which puts the caption back.
            if (m_dlg->BatteryTestRunning()) {
                ControlAs<QAbstractButton>(IDC_BATTERY_TEST)->setText(QLatin1String(STOP_BATTERY_TEST_CAPTION));
            }
        }
        UpdateBatteryTestButton();
        break;
    default: break;  // check boxes without a handler
    }
}

void MainWindow::FocusFirstControl() {
    for (QWidget* control : m_layout.Controls()) {
        // isVisibleTo asks whether the control would show if the window did, so this also works
        // before the window is on screen, where isVisible would be false for all of them.
        if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() &&
            control->isVisibleTo(this)) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void MainWindow::BringToFront() {
    // A minimised window has to be restored first; raise only changes the stacking order and
    // activateWindow only asks for the input focus.
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::SetServiceView(bool shown) {
    if (shown == m_serviceView) {
        return;
    }
    m_serviceView = shown;
    for (const ControlTemplate& control : MainDialogTemplate().controls) {
        QWidget* widget = Control(control.id);
        if (widget == nullptr || control.visible) {
            continue;
        }
        widget->setVisible(shown);
        if (EnabledWhileShown(control.id)) {
            widget->setEnabled(shown);
        }
    }
    // The service view's own controls are made the first time it shows, so
    // that the window without it has the dialog's controls and no other.
    for (const ControlTemplate& control : ServiceViewControls()) {
        QWidget* widget = Control(control.id);
        if (widget == nullptr && shown) {
            widget = m_layout.Add(control, *this);
            m_controls.emplace(control.id, widget);
            m_places.emplace_back(widget, widget->geometry());
            ControlAccessibility::Describe(*widget, control.id);
            if (auto* interval = qobject_cast<QSpinBox*>(widget)) {
                SetUpCycleInterval(*interval);
            }
            // Made after the dialog was attached: its buttons were connected without it.
            auto* button = qobject_cast<QAbstractButton*>(widget);
            if (button != nullptr && m_dlg != nullptr) {
                ConnectInput(control.id, widget);
                connect(button, &QAbstractButton::clicked, this, [this, id = control.id] { OnClicked(id); });
            }
        }
        if (widget != nullptr) {
            widget->setVisible(shown);
            widget->setEnabled(shown);
        }
    }
    UpdateBatteryTestButton();
    m_strip->setVisible(shown);
    m_updateStatus->setVisible(shown);
    m_chartAction->setVisible(shown);
    if (!shown) {
        m_chart->hide();
    }
    {
        const QSignalBlocker block(m_serviceAction);
        m_serviceAction->setChecked(shown);
    }
    ApplyTabOrder();
    // The window grows by the update line and the strip and gives back just as much.
    const int before = m_belowHeight;
    m_belowHeight = shown ? m_updateStatus->sizeHint().height() + m_strip->sizeHint().height() : 0;
    const int height = this->height() + m_belowHeight - before;
    setMinimumSize(m_dialogSize + QSize(0, m_belowHeight));
    resize(width(), std::max(minimumHeight(), height));
    PlaceControls();
}

// The dialog's own order without the service view; with it, the order of the
// work, the strip's button before the log.
void MainWindow::ApplyTabOrder() {
    std::vector<QWidget*> chain;
    if (m_serviceView) {
        for (const int id : ControlAccessibility::ServiceTabOrder()) {
            if (id == ctl::IDC_LOG_LIST) {
                chain.push_back(&m_strip->ChartButton());
            }
            if (QWidget* control = Control(id)) {
                chain.push_back(control);
            }
        }
    } else {
        for (QWidget* control : m_layout.Controls()) {
            if (control->focusPolicy() & Qt::TabFocus) {
                chain.push_back(control);
            }
        }
    }
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

// The log takes whatever the window has beyond the dialog's size; the
// controls right of it move along with the right edge, keeping their places
// relative to each other; the update line and the status strip run along the
// bottom.
void MainWindow::PlaceControls() {
    const int below = m_belowHeight;
    const int extraWidth = std::max(0, width() - m_dialogSize.width());
    // For a 600 x 400 dialog in a 700 x 500 window with 60 pixels below, the extra width is 100
    // and the extra height 500 - 60 - 400 = 40. The clamp to 0 keeps the log from shrinking below
    // its template size.
    const int extraHeight = std::max(0, height() - below - m_dialogSize.height());
    QWidget& log = LogList();
    // The search result is used without a test: each control goes into m_controls and m_places
    // together, so the log is in both.
    const auto logPlace = std::find_if(m_places.begin(), m_places.end(),
                                       [&log](const auto& place) { return place.first == &log; })->second;
    for (const auto& [control, place] : m_places) {
        if (control == &log) {
            // Starts from the recorded place, so repeated resizes do not add up.
            control->setGeometry(place.adjusted(0, 0, extraWidth, extraHeight));
        } else if (place.left() >= logPlace.right() || ControlId(control) == ctl::IDC_CLEAR_LOG) {
            // The Clear Log button is named by id so that it moves with the right edge even if its
            // place starts left of the log's right side.
            control->move(place.topLeft() + QPoint(extraWidth, 0));
        }
    }
    const int lineHeight = below > 0 ? m_updateStatus->sizeHint().height() : 0;
    const int top = m_dialogSize.height() + extraHeight;
    // The left margin is repeated on the right: with the log at 7 in a 700 wide window, the line
    // is 700 - 14 = 686 wide. The strip gets the same width and whatever height the line leaves.
    m_updateStatus->setGeometry(logPlace.left(), top, width() - 2 * logPlace.left(), lineHeight);
    m_strip->setGeometry(logPlace.left(), top + lineHeight, width() - 2 * logPlace.left(), below - lineHeight);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceControls();
}

void MainWindow::ShowStatus(const Event& event) {
    m_strip->Take(event);
    m_chart->Take(event);
}

void MainWindow::Follow(const Event& event) {
    if (event.As<ProgressEvent>() != nullptr) {
        m_updateStatus->Take(event);
        return;
    }
    if (const auto* state = event.As<StateEvent>()) {
        FollowState(*state);
        return;
    }
    const auto* result = event.As<OperationResult>();
    if (result == nullptr) {
        return;
    }
    m_updateStatus->Take(event);
    switch (result->operation) {
        case Operation::Open:
            if (result->unit) {
                // The readings that follow are another run's.
                m_chart->BreakSeries();
                UnitOpened(*result->unit);
            }
            break;
        case Operation::Close:
            m_chart->BreakSeries();
            UnitClosed();
            break;
        case Operation::Update:
            m_updateUnit = m_unit;
            TakeDownQuestion(Work::Update);
            break;
        case Operation::Cycle:
            TakeDownQuestion(Work::Cycle);
            break;
        case Operation::BatteryTest:
            BatteryTestEnded(event);
            break;
        default:
            break;
    }
}

// The service view's own controls follow the dialog's: the cycle's interval
// is fixed while "Stop Auto Send" is on, "Battery Test" goes with "Close Device".
void MainWindow::FollowState(const StateEvent& state) {
    if (state.control == ctl::IDC_STOP_AUTO_SEND) {
        if (QWidget* interval = Control(ctl::IDC_CYCLE_INTERVAL)) {
            interval->setEnabled(m_serviceView && !state.enabled);
        }
    } else if (state.control == ctl::IDC_CLOSE_DEVICE) {
        UpdateBatteryTestButton();
    }
}

QString MainWindow::UnitText() const {
    if (!m_unit) {
        return {};
    }
    QStringList parts;
    for (const std::string& part : m_unit->Parts()) {
        parts.append(ToQString(part));
    }
    return parts.join(QString::fromUtf16(TITLE_SEPARATOR));
}

void MainWindow::UnitOpened(const UnitIdentity& unit) {
    m_unit = unit;
    m_strip->Clear();
    // What the update line says of another unit's update is not this one's.
    if (!m_updateStatus->Running() && m_updateUnit != m_unit) {
        m_updateStatus->Clear();
    }
    m_updateStatus->SetUnit(UnitText());
    m_chart->SetUnit(m_unit);
    setWindowTitle(UnitText() + QString::fromUtf16(TITLE_SEPARATOR) + m_caption);
    // What is typed next is a command for the unit.
    ControlAs<QLineEdit>(ctl::IDC_COMMAND_EDIT)->setFocus(Qt::OtherFocusReason);
}

void MainWindow::UnitClosed() {
    m_unit.reset();
    m_strip->Clear();
    m_updateStatus->SetUnit({});
    m_chart->SetUnit(std::nullopt);
    setWindowTitle(m_caption);
}

void MainWindow::SetUpCycleInterval(QSpinBox& interval) {
    interval.setRange(0, MOST_CYCLE_INTERVAL_SECONDS);
    interval.setPrefix(QStringLiteral("every "));
    interval.setSuffix(QStringLiteral(" s"));
    // 0 is the dialog's own pace.
    interval.setSpecialValueText(QStringLiteral("no pause"));
    interval.setValue(m_settings.CycleIntervalSeconds());
    interval.setToolTip(QStringLiteral("How often a round of the ticked commands begins (as cycle --interval); "
                                       "\"no pause\": one round right after the other"));
    connect(&interval, &QSpinBox::valueChanged, this, [this](int seconds) { m_settings.SetCycleIntervalSeconds(seconds); });
}

void MainWindow::ApplyCycleInterval() {
    if (const auto* interval = ControlAs<QSpinBox>(ctl::IDC_CYCLE_INTERVAL); interval != nullptr && m_serviceView) {
        m_dlg->SetCycleInterval(std::chrono::seconds(interval->value()));
    }
}

// "Close Device" is on exactly while a unit is open and no cycle or update
// holds it.
void MainWindow::UpdateBatteryTestButton() {
    QWidget* button = Control(ctl::IDC_BATTERY_TEST);
    if (button == nullptr) {
        return;
    }
    const bool running = m_dlg != nullptr && m_dlg->BatteryTestRunning();
    const QWidget* close = Control(ctl::IDC_CLOSE_DEVICE);
    button->setEnabled(m_serviceView && (running || close->isEnabled()));
}

void MainWindow::BatteryTestEnded(const Event& result) {
    if (auto* button = ControlAs<QAbstractButton>(ctl::IDC_BATTERY_TEST)) {
        button->setText(QLatin1String(BATTERY_TEST_CAPTION));
    }
    UpdateBatteryTestButton();
    if (!m_batteryTestAsked || m_dlg == nullptr) {
        return;
    }
    m_batteryTestAsked = false;
    ShowBatteryVerdict(BatteryVerdict(*result.As<OperationResult>(), m_dlg->LastBatteryTest(), result.wallTime));
}

// The verdict stays on the strip; the box comes once the events being
// shown now are, so that the log behind it is whole.
void MainWindow::ShowBatteryVerdict(const BatteryVerdict& verdict) {
    m_strip->ShowVerdict(verdict.StripText(), verdict.Passed());
    QTimer::singleShot(0, this, [this, verdict] {
        if (m_closePathRan) {
            return;
        }
        QMessageBox box(verdict.Passed() ? QMessageBox::Information : QMessageBox::Warning, QLatin1String(APP_CAPTION),
                        verdict.Headline(), QMessageBox::Ok, this);
        box.setInformativeText(verdict.Explanation());
        ShowAsPlainText(box);
        box.exec();
    });
}

void MainWindow::DeviceLost(const std::string& reason) {
    // Stored because the retries run from a timer that carries no reason of its own.
    m_lossReason = reason;
    HandleLoss();
}

void MainWindow::HandleLoss() {
    // Once the close path has run, or with no dialog attached, there is nothing left to tell, and
    // a timer still running is stopped.
    if (m_dlg == nullptr || m_closePathRan) {
        m_lossRetry.stop();
        return;
    }
    if (m_dlg->OnDeviceLost(m_lossReason) == CTestDlg::LossHandling::Later) {
        // The dialog could not handle the loss yet; the timer calls this method again after
        // LOSS_RETRY, until the answer is something other than Later.
        m_lossRetry.start();
    } else {
        m_lossRetry.stop();
    }
}

bool MainWindow::ConfirmUpdate(int updateButton) {
    if (m_dlg == nullptr) {
        return true;
    }
    const PreparationResult prepared = m_dlg->LastPreparation();
    if (!prepared.ready || prepared.file.empty()) {
        return true;  // nothing prepared: the dialog says what is missing
    }
    const TransferProfile* transfer = TransferProfiles::StartedBy(updateButton, m_dlg->LinkModeValue());
    if (transfer == nullptr) {
        return true;  // the button starts nothing over this link: the dialog says so
    }
    UpdateConfirmation::Request request;
    request.transfer = transfer;
    request.file = prepared.file;
    request.model = m_unit ? m_unit->model : ToLatin1(DeviceCombo().currentText());
    const auto* protect = ControlAs<QAbstractButton>(ctl::IDC_PROTECT_SECTION);
    request.protectSection = protect != nullptr && protect->isChecked();
    request.image = UPDATE_IMAGE;
    request.unit = UnitText();
    const UpdateConfirmation confirmation(request);
    const std::string unit = m_unit ? m_unit->Text() : std::string("the open unit");
    if (!confirmation.Ask(this)) {
        m_dlg->Events().Detail("The update to " + unit + " was not started: " +
                               (confirmation.SendsNothing() ? "it would send no row" : "it was not confirmed"));
        return false;
    }
    // The log keeps what was sent where.
    m_dlg->Events().Detail("Firmware update of " + unit + " confirmed:");
    for (const QString& line : confirmation.Lines()) {
        m_dlg->Events().Detail(ToLatin1(line));
    }
    return true;
}

void MainWindow::FirmwareFileChosen(FileFolders::Kind kind, const QString& path) {
    const int bar = kind == FileFolders::Kind::UsbFirmware ? ctl::IDC_USB_PROGRESS : ctl::IDC_UPS_PROGRESS;
    if (auto* progress = ControlAs<PanelProgressBar>(bar)) {
        progress->ShowFile(path);
    }
}

void MainWindow::WorkerBoxComing() {
    // Boxes from other workers pass by: without a running update there is neither a time to stop
    // nor an update question to take down.
    if (m_dlg != nullptr && m_dlg->UpdateRunning()) {
        m_updateStatus->TransferEnded();
        TakeDownQuestion(Work::Update);
    }
}

void MainWindow::SetSessionLogFolder(std::filesystem::path folder) {
    m_sessionLogFolder = std::move(folder);
    // An empty path means there is no folder to open, and the menu item stays grey.
    m_logFolderAction->setEnabled(!m_sessionLogFolder.empty());
}

void MainWindow::OpenLogFolder() {
    // The path is in the file system's 8-bit encoding; decodeName turns it into the QString that
    // Qt's calls need.
    const QString folder = QFile::decodeName(m_sessionLogFolder.c_str());
    // The session's writer makes it; it may not have got there yet.
    QDir().mkpath(folder);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        WarnInPlainText(this, QStringLiteral("No program could show the folder %1.").arg(folder));
    }
}

QString MainWindow::ProposedLogFile(const QString& folder) {
    return QDir(folder).filePath(QDateTime::currentDateTime().toString(QLatin1String(LOG_FILE_PATTERN)));
}

void MainWindow::SaveLog() {
    if (m_dlg == nullptr) {
        return;
    }
    QFileDialog dialog(this, QStringLiteral("Save Log"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // Not the working folder: the demo's is removed when the window closes.
    const QString proposed = ProposedLogFile(m_folders.Folder(FileFolders::Kind::Log));
    dialog.setDirectory(QFileInfo(proposed).absolutePath());
    dialog.selectFile(proposed);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString chosen = dialog.selectedFiles().constFirst();
        m_folders.Remember(FileFolders::Kind::Log, chosen);
        SaveLogTo(chosen);
    }
}

bool MainWindow::SaveLogTo(const QString& path) {
    // Without a dialog there is no event log to write; this false comes with no box.
    if (m_dlg == nullptr) {
        return false;
    }
    const QByteArray file = QFile::encodeName(path);
    std::string header = "# brevantolemory ";
    header += BUILD_VERSION;
    header += ", log saved ";
    header += IsoTimeUtc(std::chrono::system_clock::now());
    header += "\n# unit: ";
    header += m_unit ? m_unit->Text() : std::string("none open");
    header += '\n';
    if (m_dlg->Events().WriteTo(std::string(file.constData(), static_cast<std::size_t>(file.size())), header)) {
        return true;
    }
    // Copied at once, because building the message and showing the box can make calls that
    // overwrite errno.
    const int error = errno;
    WarnInPlainText(this, QStringLiteral("The log could not be saved to %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    return false;
}

bool MainWindow::RecallCommand(int key) {
    auto* edit = ControlAs<QLineEdit>(ctl::IDC_COMMAND_EDIT);
    const std::optional<QString> command = key == Qt::Key_Up ? m_history.Older(edit->text()) : m_history.Newer();
    if (command) {
        edit->setText(*command);
    }
    // True even when the history has nothing to give, so the filter keeps both arrow keys from the
    // line edit and the text simply stays.
    return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Control(ctl::IDC_COMMAND_EDIT) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // A true result ends the key's journey here; every other key goes on to the edit as
            // usual.
            return RecallCommand(key);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Enter sends what was typed and empties the box, as a terminal does; the
// history keeps the command. "Send Command" itself leaves the text.
void MainWindow::SendFromCommandBox() {
    auto* edit = ControlAs<QLineEdit>(ctl::IDC_COMMAND_EDIT);
    auto* send = ControlAs<QPushButton>(ctl::IDC_SEND_COMMAND);
    // The enabled test matters for the text: click does nothing on a disabled button, and the
    // clear below would then throw away a command that was never sent.
    if (edit->text().isEmpty() || !send->isEnabled()) {
        return;
    }
    send->click();
    // Comes last, since click runs OnClicked before it returns and that reads the command from
    // this box.
    edit->clear();
}

// Needs an attached dialog; reject checks for one first. An update is looked for before the cycle,
// so its sterner question wins if both are found.
MainWindow::Work MainWindow::RunningWork() const {
    if (m_dlg->UpdateRunning()) {
        return Work::Update;
    }
    // The cycle's thread turns "Stop Auto Send" on as it starts and off as it ends.
    const QWidget* stop = Control(ctl::IDC_STOP_AUTO_SEND);
    return stop != nullptr && stop->isEnabled() ? Work::Cycle : Work::None;
}

bool MainWindow::ConfirmStop(Work work) {
    QMessageBox box(QMessageBox::Question, QLatin1String(APP_CAPTION),
                    QLatin1String(work == Work::Update ? STOP_UPDATE_QUESTION : STOP_CYCLE_QUESTION),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Enter and Esc both answer No, so a stray key does not stop the work.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    // exec runs its own event loop, so the dialog's events still arrive while the question is up.
    // The pointer lets TakeDownQuestion end it from there, and it must be cleared afterwards
    // because the box lives on this stack frame.
    m_closeQuestion = &box;
    m_askedAbout = work;
    const bool stop = box.exec() == QMessageBox::Yes;
    m_closeQuestion = nullptr;
    m_askedAbout = Work::None;
    return stop;
}

// What the question asked about is over: nothing is left to stop, and the
// window stays, so that what the work ended with can be read.
void MainWindow::TakeDownQuestion(Work ended) {
    // Only the work that was asked about counts: the end of a cycle leaves a question about an
    // update standing.
    if (m_closeQuestion != nullptr && m_askedAbout == ended) {
        // Makes exec return No, so ConfirmStop gives false and reject leaves without closing.
        m_closeQuestion->done(QMessageBox::No);
    }
}

// QDialog sends both Esc and the close box here. The order is fixed: ask if work is running, run
// the dialog's close path, then let QDialog close the window.
void MainWindow::reject() {
    // A further attempt to close while the question is open is dropped, so there is never a second
    // question on top of the first.
    if (m_closeQuestion != nullptr) {
        return;
    }
    if (m_dlg != nullptr && !m_closePathRan) {
        // Stopping a transfer half way can leave the device unusable; a
        // stopped cycle ends its test log.
        const Work running = RunningWork();
        if (running != Work::None && !ConfirmStop(running)) {
            return;
        }
        // Set before the call, so that a reject arriving during the close path does not start it
        // again; HandleLoss also stops retrying from here on.
        m_closePathRan = true;
        m_dlg->OnSysCommand(SC_CLOSE);
    }
    m_chart->hide();
    QDialog::reject();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter does nothing here: no control is a default button (in the
    // command box it sends, see the constructor).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // The other keys keep QDialog's meaning; Esc in particular leads to reject.
    QDialog::keyPressEvent(event);
}
