#include "qt/QtDialogView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <type_traits>

#include "qt/AboutBox.h"
#include "qt/CLogListBox.h"
#include "qt/Latin1Text.h"
#include "qt/MainWindow.h"
#include "qt/PlainTextBox.h"

namespace {

constexpr int PROGRESS_MIN = 0;
constexpr int PROGRESS_MAX = 100;
// The longest the window thread spends on one slice of queued events.
constexpr std::chrono::milliseconds SHOW_BUDGET{5};
// What an edit box holds when no limit is set.
constexpr int EDIT_DEFAULT_MAX_LENGTH = 32767;

// The dialog's own filters are those of a file dialog that matches names
// without regard to case and reads "*.*" as every file; on this desktop both
// would hide files. Its default extension tells which panel asks.
constexpr const char* S19_FILTER = "S19 files (*.s19 *.S19 *.UPS.S19 *.USB.S19)";
constexpr const char* EVERY_FILE_FILTER = "All files (*)";
constexpr const char* CARD_EXTENSION = "*.USB.S19";

// "*.UPS.S19" as a default extension is the suffix "UPS.S19".
QString DefaultSuffix(const std::string& extension) {
    QString suffix = ToQString(extension);
    // Only leading stars and dots go, one a turn, so the inner dot of the example stays; "*.*"
    // ends up empty.
    while (suffix.startsWith(QLatin1Char('*')) || suffix.startsWith(QLatin1Char('.'))) {
        suffix.remove(0, 1);
    }
    return suffix;
}

bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

}  // namespace

QtDialogView::QtDialogView(MainWindow& window) : m_window(window) {}

// A worker still waiting in RunOnWindowThread holds its own reference to the gate and the call, so
// it can wake and return without touching the view's members.
QtDialogView::~QtDialogView() { ReleaseWorkers(); }

// m_receiver belongs to the thread that constructed the view, so the view has to be constructed on
// the window's thread.
bool QtDialogView::OnWindowThread() const {
    return QThread::currentThread() == m_receiver.thread();
}

template <typename Work>
auto QtDialogView::RunOnWindowThread(Work work) -> decltype(work()) {
    using Result = decltype(work());
    // Posting and waiting here would deadlock: the posted call needs the event loop of the very
    // thread that waits.
    if (OnWindowThread()) {
        return work();
    }
    struct Call {
        bool done = false;
        // A void result cannot be a member, so an unused bool takes its place. The call is shared
        // because a released worker may return while the posted work is still running and about to
        // store its result.
        std::conditional_t<std::is_void_v<Result>, bool, Result> result{};
    };
    const auto call = std::make_shared<Call>();
    const std::shared_ptr<Gate> gate = m_gate;
    {
        const std::lock_guard lock(gate->mutex);
        if (gate->released) {
            if constexpr (std::is_void_v<Result>) {
                return;
            } else {
                return Result{};
            }
        }
    }
    QMetaObject::invokeMethod(
        &m_receiver,
        [gate, call, work = std::move(work)]() mutable {
            {
                const std::lock_guard lock(gate->mutex);
                // The release may come between the posting and this moment; the work is then not
                // begun, so no new box opens. Nobody needs waking, as ReleaseWorkers has already
                // notified.
                if (gate->released) {
                    return;
                }
            }
            if constexpr (std::is_void_v<Result>) {
                // The work runs without the gate's mutex: it may keep a box open for long, and
                // ShowQueuedEvents, called from within it, locks the same mutex through
                // WorkersReleased.
                work();
                const std::lock_guard lock(gate->mutex);
                call->done = true;
            } else {
                Result result = work();
                const std::lock_guard lock(gate->mutex);
                call->result = std::move(result);
                call->done = true;
            }
            gate->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return call->done || gate->released; });
    if constexpr (!std::is_void_v<Result>) {
        // A result stored before the worker woke is returned even if the release came as well;
        // otherwise the default goes back, such as false from AskYesNo.
        return call->done ? std::move(call->result) : Result{};
    }
}

void QtDialogView::ReleaseWorkers() {
    {
        // Set under the mutex, so that a worker that has just checked the flag and is about to
        // sleep cannot miss the notification.
        const std::lock_guard lock(m_gate->mutex);
        m_gate->released = true;
    }
    m_gate->changed.notify_all();
    if (OnWindowThread()) {
        CloseWorkerBoxes();
    } else {
        QMetaObject::invokeMethod(&m_receiver, [this] { CloseWorkerBoxes(); },
                                  Qt::QueuedConnection);
    }
}

bool QtDialogView::WorkersReleased() const {
    const std::lock_guard lock(m_gate->mutex);
    return m_gate->released;
}

void QtDialogView::CloseWorkerBoxes() {
    // Each box removes itself from the list once its exec() has returned.
    const std::vector<QMessageBox*> boxes = m_workerBoxes;
    // The loop walks a copy because ExecBox changes the list. Ok is not Yes, so a question closed
    // this way counts as answered with no.
    for (QMessageBox* box : boxes) {
        box->done(QMessageBox::Ok);
    }
}

void QtDialogView::Deliver(const Event& event) {
    if (event.Type() == Event::Kind::Box) {
        return;  // a box is shown by MessageBox, which waits for it
    }
    const bool windowThread = OnWindowThread();
    // After the release the window is going away: what workers report then
    // is not shown any more.
    if (!windowThread && WorkersReleased()) {
        return;
    }
    std::lock_guard lock(m_queueMutex);
    if (windowThread && m_queued.empty()) {
        Show(event);
        return;
    }
    m_queued.push_back(event);
    if (!m_showPosted) {
        m_showPosted = true;
        QMetaObject::invokeMethod(&m_receiver, [this] { ShowQueuedEvents(); }, Qt::QueuedConnection);
    }
}

void QtDialogView::ShowQueuedEvents(bool all) {
    if (WorkersReleased()) {
        std::lock_guard lock(m_queueMutex);
        m_queued.clear();
        m_showPosted = false;
        return;
    }
    const auto end = std::chrono::steady_clock::now() + SHOW_BUDGET;
    for (;;) {
        Event event;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_queued.empty()) {
                // Cleared under the same lock that found the queue empty: an event queued next
                // sees false and posts a new call. Cleared any later, that event could be left
                // lying.
                m_showPosted = false;
                return;
            }
            // A burst of events is shown in slices, so the window keeps
            // answering in between.
            if (!all && std::chrono::steady_clock::now() >= end) {
                // m_showPosted stays true, since the next slice is now on its way. The time is
                // checked before an event is taken, so a slice can overrun by one Show.
                QMetaObject::invokeMethod(&m_receiver, [this] { ShowQueuedEvents(); }, Qt::QueuedConnection);
                return;
            }
            event = std::move(m_queued.front());
            m_queued.pop_front();
        }
        // Shown without the lock, so that a worker in Deliver does not wait for the widgets.
        Show(event);
    }
}

void QtDialogView::Show(const Event& event) {
    if (event.As<LineEvent>() != nullptr || event.As<DetailEvent>() != nullptr) {
        m_window.LogList().AppendLine(event.Text(), event.Type() == Event::Kind::Detail, event.wallTime);
    } else if (const auto* progress = event.As<ProgressEvent>()) {
        ShowProgress(progress->bar, progress->field, progress->percent, progress->text);
        m_window.Follow(event);
    } else if (const auto* state = event.As<StateEvent>()) {
        if (QWidget* control = m_window.Control(state->control)) {
            control->setEnabled(state->enabled);
        }
        m_window.Follow(event);
    } else if (event.As<ExchangeEvent>() != nullptr) {
        m_window.ShowStatus(event);
    } else if (event.As<OperationResult>() != nullptr) {
        m_window.Follow(event);
    }
}

void QtDialogView::ShowProgress(int bar, int field, int percent, const std::string& text) {
    if (auto* label = m_window.ControlAs<QLabel>(field)) {
        label->setText(ToQString(text));
    }
    if (auto* progress = m_window.ControlAs<QProgressBar>(bar)) {
        // QProgressBar ignores a value outside its range: 103 would leave the bar where it was,
        // while clamped to 100 it fills it. The label keeps the text as given.
        progress->setValue(std::clamp(percent, PROGRESS_MIN, PROGRESS_MAX));
    }
}

// What the dialog shows is what the controls hold: pushing it tells the
// dialog nothing new, so the controls' own signals stay quiet meanwhile (but
// for the device combo box's).
void QtDialogView::ShowText(int id, const std::string& text) {
    if (auto* edit = m_window.ControlAs<QLineEdit>(id)) {
        const QSignalBlocker quiet(edit);
        edit->setText(ToQString(text));
    }
}

void QtDialogView::LimitText(int id, int maxChars) {
    if (auto* edit = m_window.ControlAs<QLineEdit>(id)) {
        edit->setMaxLength(maxChars > 0 ? maxChars : EDIT_DEFAULT_MAX_LENGTH);
    }
}

void QtDialogView::ShowCheck(int id, bool checked) {
    if (auto* button = m_window.ControlAs<QAbstractButton>(id); button && button->isCheckable()) {
        const QSignalBlocker quiet(button);
        button->setChecked(checked);
    }
}

// The combo box tells the window its model as it changes.
void QtDialogView::ShowDevices(const std::vector<std::string>& items, int selected) {
    QComboBox& combo = m_window.DeviceCombo();
    combo.clear();
    for (const std::string& item : items) {
        combo.addItem(ToQString(item));
    }
    combo.setCurrentIndex(selected >= 0 && selected < combo.count() ? selected : -1);
}

void QtDialogView::ClearLog() {
    RunOnWindowThread([this] {
        ShowQueuedEvents(true);  // lines logged before the click go before the clearing
        m_window.LogList().Clear();
    });
}

void QtDialogView::MessageBox(const std::string& text, const std::string& caption) {
    MessageBox(text, caption, std::string());
}

void QtDialogView::MessageBox(const std::string& text, const std::string& caption, const std::string& reason) {
    // Taken before the hop: inside the work the answer would always be the window's thread.
    const bool forWorker = !OnWindowThread();
    RunOnWindowThread([this, text, caption, reason, forWorker] {
        QMessageBox box(QMessageBox::Warning, ToQString(caption), ToQString(text), QMessageBox::Ok,
                        &m_window);
        // Has to precede ExecBox: Qt creates the label for this text only when it is set, and
        // ShowAsPlainText changes just the labels it finds.
        box.setInformativeText(ToQString(reason));
        ExecBox(box, forWorker);
    });
}

void QtDialogView::DeviceLost(const std::string& reason) {
    // Posted without waiting, even from the window's thread, so the caller goes on before the
    // window reacts. It bypasses m_queued.
    QMetaObject::invokeMethod(
        &m_receiver, [this, reason] { m_window.DeviceLost(reason); }, Qt::QueuedConnection);
}

bool QtDialogView::AskYesNo(const std::string& question, const std::string& caption) {
    const bool forWorker = !OnWindowThread();
    return RunOnWindowThread([this, question, caption, forWorker] {
        QMessageBox box(QMessageBox::Question, ToQString(caption), ToQString(question),
                        QMessageBox::Yes | QMessageBox::No, &m_window);
        // Enter, Escape and closing the box all mean no; yes has to be chosen.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return ExecBox(box, forWorker) == QMessageBox::Yes;
    });
}

int QtDialogView::ExecBox(QMessageBox& box, bool forWorker) {
    ShowQueuedEvents(true);
    ShowAsPlainText(box);
    if (forWorker) {
        // Listed before exec(), because CloseWorkerBoxes runs from the event loop inside it. A box
        // raised by the window's own thread is not listed and stays until it is answered.
        m_workerBoxes.push_back(&box);
        m_window.WorkerBoxComing();
    }
    const int answer = box.exec();
    // The box lives on the caller's stack, so its pointer must leave the list before this returns.
    // Removal goes by address, and for an unlisted box does nothing.
    m_workerBoxes.erase(std::remove(m_workerBoxes.begin(), m_workerBoxes.end(), &box),
                        m_workerBoxes.end());
    return answer;
}

QStringList QtDialogView::FirmwareNameFilters() {
    return {QLatin1String(S19_FILTER), QLatin1String(EVERY_FILE_FILTER)};
}

std::optional<std::string> QtDialogView::OpenFileDialog(const std::vector<FileFilter>& /*filters*/,
                                                        const std::string& defaultExtension,
                                                        const std::string& initialName) {
    return RunOnWindowThread([this, defaultExtension, initialName]() -> std::optional<std::string> {
        const FileFolders::Kind kind =
            defaultExtension == CARD_EXTENSION ? FileFolders::Kind::UsbFirmware : FileFolders::Kind::UpsFirmware;
        QFileDialog dialog(&m_window, QStringLiteral("Select Firmware File"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(FirmwareNameFilters());
        dialog.setDefaultSuffix(DefaultSuffix(defaultExtension));
        dialog.setDirectory(m_window.Folders().Folder(kind));
        if (!initialName.empty() && !HasWildcard(initialName)) {
            dialog.selectFile(QFile::decodeName(initialName.c_str()));
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QString chosen = dialog.selectedFiles().constFirst();
        m_window.Folders().Remember(kind, chosen);
        m_window.FirmwareFileChosen(kind, chosen);
        // A path goes to the file system as the file system spells it.
        const QByteArray path = QFile::encodeName(chosen);
        return std::string(path.constData(), static_cast<std::size_t>(path.size()));
    });
}

void QtDialogView::ShowAboutBox() {
    RunOnWindowThread([this] {
        // Runs outside ExecBox, so waiting events are not shown first and CloseWorkerBoxes does
        // not end it.
        AboutBox box(&m_window);
        box.exec();
    });
}
