#pragma once

#include <QObject>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "dialog/DialogView.h"

class MainWindow;
class QMessageBox;

// The DialogView of the Qt window. The dialog's events (log lines, progress,
// control states, results) are shown, or handed to the window to follow, in
// the order of the dialog's log: at once when
// they come on the window's thread and nothing is waiting to be shown,
// otherwise queued to the window's thread; posting never waits. What the
// controls show the dialog pushes on the window's thread; what the user
// changes the window tells the dialog (MainWindow). The modal calls (boxes,
// file dialogs) run on the window's thread; a worker that makes one waits
// until it was carried out, or until ReleaseWorkers() let it go, after which
// every worker call returns at once with a default. Workers never block the
// window's thread: the close path can join them.
class QtDialogView : public DialogView {
public:
    explicit QtDialogView(MainWindow& window);
    ~QtDialogView() override;
    QtDialogView(const QtDialogView&) = delete;
    QtDialogView& operator=(const QtDialogView&) = delete;

    void Deliver(const Event& event) override;
    void ShowText(int id, const std::string& text) override;
    void LimitText(int id, int maxChars) override;
    void ShowCheck(int id, bool checked) override;
    void ShowDevices(const std::vector<std::string>& items, int selected) override;
    void ClearLog() override;
    void MessageBox(const std::string& text, const std::string& caption) override;
    // The reason goes under the text, as the box's informative text.
    void MessageBox(const std::string& text, const std::string& caption, const std::string& reason) override;
    bool AskYesNo(const std::string& question, const std::string& caption) override;
    std::optional<std::string> OpenFileDialog(const std::vector<FileFilter>& filters,
                                              const std::string& defaultExtension,
                                              const std::string& initialName) override;
    void ShowAboutBox() override;
    void ReleaseWorkers() override;
    void DeviceLost(const std::string& reason) override;

    bool WorkersReleased() const;

    // What the open-file dialog for firmware offers, whatever the dialog
    // asks: every S19 file, however its suffix is written, and every file.
    static QStringList FirmwareNameFilters();

private:
    // What the window's thread and the waiting workers share; it outlives
    // the view for calls still on their way.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };

    bool OnWindowThread() const;
    // Shows the events queued so far, in order (window thread): all of them,
    // or as many as a short slice of time allows, the rest posted again.
    void ShowQueuedEvents(bool all = false);
    void Show(const Event& event);
    void ShowProgress(int bar, int field, int percent, const std::string& text);
    template <typename Work>
    auto RunOnWindowThread(Work work) -> decltype(work());
    // Runs the box with what was logged before it in view behind it; a box a
    // worker waits on closes when the workers are released.
    int ExecBox(QMessageBox& box, bool forWorker);
    void CloseWorkerBoxes();

    MainWindow& m_window;
    // Queued calls are delivered to this object and are dropped with it.
    QObject m_receiver;
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    // Message boxes that a worker waits on (window thread only).
    std::vector<QMessageBox*> m_workerBoxes;
    // Events not yet shown, and whether a call to show them is on its way.
    std::mutex m_queueMutex;
    std::deque<Event> m_queued;
    bool m_showPosted = false;
};
