// The Qt view: control calls, and calls from worker threads marshalled to
// the window thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QProgressBar>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QtWait.h"
#include "support/TempDir.h"
#include "base/ControlIds.h"
#include "qt/CLogListBox.h"
#include "qt/MainWindow.h"
#include "qt/Latin1Text.h"
#include "qt/PanelProgressBar.h"
#include "qt/QtDialogView.h"

namespace {

// Called on the window thread, the view acts on the widgets at once; called from a worker, it
// hands the call over and the worker waits for the result. RunWorker therefore keeps the window
// thread's event loop turning while a body runs on another thread. Boxes and file dialogs block
// their caller, so they are answered by actions queued with WhenIdle, for boxes set off by a
// ShowWatcher. After ReleaseWorkers, calls from a worker return at once without effect, while
// those from the window thread still work.
constexpr std::chrono::milliseconds DEADLINE{5000};

class QtDialogViewTest : public testing::Test {
protected:
    // m_window is declared first, because the view is built on it and must be destroyed before it.
    QtDialogViewTest() : m_view(m_window) { m_window.show(); }

    // Runs `body` on a worker thread while the window thread serves its
    // events; true when the worker ended in time (a late one is released).
    bool RunWorker(const std::function<void()>& body) {
        EventLoopRun loop(DEADLINE);
        std::thread worker([&] {
            body();
            // Done() queues its request: if the body ends before Run() has entered the loop, the
            // request waits and stops it then, where a direct exit would be lost.
            loop.Done();
        });
        const bool inTime = loop.Run();
        if (!inTime) {
            // A worker still blocked in a view call would make join() hang; releasing lets that
            // call return. The join cannot be skipped, as the thread uses the loop and the body by
            // reference.
            m_view.ReleaseWorkers();
        }
        worker.join();
        return inTime;
    }

    MainWindow m_window;
    QtDialogView m_view;
};

TEST_F(QtDialogViewTest, ControlCallsReachTheirWidgets) {
    auto* edit = m_window.ControlAs<QLineEdit>(ctl::IDC_COMMAND_EDIT);
    m_view.LimitText(ctl::IDC_COMMAND_EDIT, 32);
    edit->insert(QString(40, QLatin1Char('x')));
    EXPECT_EQ(ToLatin1(edit->text()), std::string(32, 'x'));
    // Eight-bit texts pass through unchanged, one character per byte.
    m_view.ShowText(ctl::IDC_COMMAND_EDIT, "Q1\xb0\xe9");
    EXPECT_EQ(ToLatin1(edit->text()), "Q1\xb0\xe9");

    m_view.ShowCheck(ctl::IDC_CHK_UAS, true);
    EXPECT_TRUE(m_window.ControlAs<QCheckBox>(ctl::IDC_CHK_UAS)->isChecked());
    m_view.ShowCheck(ctl::IDC_OPEN_DEVICE, true);  // a push button holds no check
    EXPECT_FALSE(m_window.ControlAs<QAbstractButton>(ctl::IDC_OPEN_DEVICE)->isChecked());

    auto* progress = m_window.ControlAs<QProgressBar>(ctl::IDC_UPS_PROGRESS);
    m_view.Deliver(ProgressEvent{ctl::IDC_UPS_PROGRESS, ctl::IDC_UPS_PERCENT, 42, "42 %"});
    EXPECT_EQ(progress->value(), 42);
    m_view.Deliver(ProgressEvent{ctl::IDC_UPS_PROGRESS, ctl::IDC_UPS_PERCENT, 250, "250 %"});
    EXPECT_EQ(progress->value(), 100);

    m_view.Deliver(StateEvent{ctl::IDC_CANCEL_UPDATE, true});
    EXPECT_TRUE(m_window.Control(ctl::IDC_CANCEL_UPDATE)->isEnabled());
    m_view.Deliver(StateEvent{9999, true});  // no such control: nothing happens
}

TEST_F(QtDialogViewTest, DeviceComboSelectsOnlyWhenAsked) {
    QComboBox& combo = m_window.DeviceCombo();
    EXPECT_EQ(combo.currentIndex(), -1);
    const std::vector<std::string> items{"TR48K", "UPS \xb5"};
    m_view.ShowDevices(items, -1);
    EXPECT_EQ(combo.currentIndex(), -1);
    m_view.ShowDevices(items, 1);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("UPS \u00b5"));
    m_view.ShowDevices(items, 5);
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST_F(QtDialogViewTest, WorkerCallsRunOnTheWindowThreadWhileTheWorkerWaits) {
    std::atomic<bool> boxReturned{false};
    QString boxCaption;
    QString boxText;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;

    // The box the worker raises is answered from the window thread.
    const ShowWatcher watcher([&](QWidget* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            boxCaption = box->windowTitle();
            boxText = box->text();
            boxIcon = box->icon();
            WhenIdle([box] { box->button(QMessageBox::Ok)->click(); });
        }
    });

    ASSERT_TRUE(RunWorker([&] {
        m_view.Deliver(LineEvent{"from the worker"});
        m_view.Deliver(StateEvent{ctl::IDC_SEND_COMMAND, true});
        m_view.MessageBox("Update Firmware Succeed!", "Brevantolemory");
        boxReturned = true;
    }));
    EXPECT_EQ(m_window.LogList().Line(0), "from the worker");
    EXPECT_TRUE(m_window.Control(ctl::IDC_SEND_COMMAND)->isEnabled());
    EXPECT_TRUE(boxReturned);
    EXPECT_EQ(boxCaption, QStringLiteral("Brevantolemory"));
    EXPECT_EQ(boxText, QStringLiteral("Update Firmware Succeed!"));
    EXPECT_EQ(boxIcon, QMessageBox::Warning);
}

// A reason tells what a device or a file said; markup in it is text.
TEST_F(QtDialogViewTest, ABoxShowsItsTextAndReasonAsTheyAre) {
    std::vector<Qt::TextFormat> formats;
    QString reason;
    const ShowWatcher watcher([&](QWidget* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            reason = box->informativeText();
            for (const QLabel* label : box->findChildren<QLabel*>()) {
                // A label without text, such as the icon's, is passed over. That leaves the box's
                // text and its reason, hence the two formats expected below.
                if (!label->text().isEmpty()) {
                    formats.push_back(label->textFormat());
                }
            }
            WhenIdle([box] { box->button(QMessageBox::Ok)->click(); });
        }
    });
    m_view.MessageBox("<b>Send UPS command error!</b>", "Brevantolemory", "the UPS answered <img src=x>");
    EXPECT_EQ(reason, QStringLiteral("the UPS answered <img src=x>"));
    ASSERT_EQ(formats.size(), 2U);
    for (const Qt::TextFormat format : formats) {
        EXPECT_EQ(format, Qt::PlainText);
    }
}

// A question has Yes and No with No the default, so that Enter refuses.
TEST_F(QtDialogViewTest, AQuestionIsNoUnlessYesIsPressed) {
    for (const bool pressYes : {false, true}) {
        SCOPED_TRACE(pressYes);
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        const ShowWatcher watcher([&](QWidget* shown) {
            if (auto* box = qobject_cast<QMessageBox*>(shown)) {
                defaultButton = box->standardButton(box->defaultButton());
                icon = box->icon();
                // In the No round the default button itself is clicked, as Enter would do, so a
                // wrong default would change the answer too.
                QAbstractButton* answer = pressYes ? box->button(QMessageBox::Yes) : box->defaultButton();
                WhenIdle([answer] { answer->click(); });
            }
        });
        EXPECT_EQ(m_view.AskYesNo("Bad S19 record, line 2\nUse them?", "Brevantolemory"), pressYes);
        EXPECT_EQ(defaultButton, QMessageBox::No);
        EXPECT_EQ(icon, QMessageBox::Question);
    }
    // Once the workers are let go, nothing is asked and the answer is No.
    m_view.ReleaseWorkers();
    // Starts as true so that the false below must come from the call. No watcher lives here, so a
    // box would stay unanswered and RunWorker would run into its deadline.
    bool answered = true;
    ASSERT_TRUE(RunWorker([&] { answered = m_view.AskYesNo("Use them?", "Brevantolemory"); }));
    EXPECT_FALSE(answered);
}

TEST_F(QtDialogViewTest, ReleaseLetsAWaitingWorkerGoAndLaterCallsReturnAtOnce) {
    std::atomic<bool> boxShown{false};
    std::atomic<bool> checkAfterRelease{true};

    // Once the worker's box is up, the window thread releases the workers
    // without touching the box, as the close path does.
    const ShowWatcher watcher([&](QWidget* shown) {
        if (qobject_cast<QMessageBox*>(shown) != nullptr) {
            boxShown = true;
            WhenIdle([&] { m_view.ReleaseWorkers(); });
        }
    });
    ASSERT_TRUE(RunWorker([&] {
        m_view.MessageBox("Please wait", "Brevantolemory");
        m_view.Deliver(LineEvent{"after release"});
        checkAfterRelease = m_view.AskYesNo("Use them?", "Brevantolemory");
    }));
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(m_view.WorkersReleased());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(checkAfterRelease);
    EXPECT_EQ(m_window.LogList().Count(), 0);
    // The window thread still reaches its widgets.
    m_view.Deliver(LineEvent{"window thread"});
    EXPECT_EQ(m_window.LogList().Count(), 1);
}

TEST_F(QtDialogViewTest, ReleaseFreesAWorkerWhoseCallWasNeverServed) {
    // The window thread runs no event loop here, so a queued call would
    // wait for ever.
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    std::thread worker([&] {
        m_view.Deliver(LineEvent{"never shown"});
        m_view.MessageBox("never", "Brevantolemory");
        finished.set_value();
        QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);  // wakes the loop below
    });
    m_view.ReleaseWorkers();
    const bool freed = done.wait_for(DEADLINE) == std::future_status::ready;
    // A worker that was not let go is served, so that it can end.
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    EXPECT_TRUE(freed);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_window.LogList().Count(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Whatever filters the dialog passes, the desktop's: every S19 file however
// its suffix is written, and every file. Each panel's dialog opens where it
// was last used (kept between starts), and the panel shows the chosen file.
TEST_F(QtDialogViewTest, OpenFileDialogOffersEveryS19FileWhereItWasLastUsed) {
    TempDir dir;
    const std::string file = dir.Write("fw.UPS.S19", "S9030000FC\n").string();
    const std::vector<FileFilter> filters = {{"UPS FirmWare Files (*.UPS.S19)", "*.UPS.S19"},
                                             {"FirmWare Files (*.S19)", "*.S19"},
                                             {"All Files (*.*)", "*.*"}};
    struct Shown {
        QStringList filters;
        QString selectedFilter;
        QString suffix;
        QString folder;
    };
    const auto answer = [](Shown& shown, std::optional<std::string> path) {
        WhenIdle([&shown, path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = {dialog->nameFilters(), dialog->selectedNameFilter(), dialog->defaultSuffix(),
                     dialog->directory().absolutePath()};
            if (path) {
                dialog->selectFile(QString::fromStdString(*path));
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
    };
    const QStringList desktop = {QStringLiteral("S19 files (*.s19 *.S19 *.UPS.S19 *.USB.S19)"),
                                 QStringLiteral("All files (*)")};
    const QString folder = QString::fromStdString(std::filesystem::canonical(dir.Path()).string());

    Shown first;
    answer(first, file);
    EXPECT_EQ(m_view.OpenFileDialog(filters, "*.UPS.S19", "*.UPS.S19"), file);
    EXPECT_EQ(first.filters, desktop);
    EXPECT_EQ(first.selectedFilter, desktop[0]);
    EXPECT_EQ(first.suffix, QStringLiteral("UPS.S19"));
    EXPECT_EQ(first.folder, QDir::currentPath());
    const auto* upsBar = m_window.ControlAs<PanelProgressBar>(ctl::IDC_UPS_PROGRESS);
    EXPECT_EQ(upsBar->File(), QString::fromStdString(file));
    EXPECT_EQ(upsBar->toolTip(), QString::fromStdString(file));
    EXPECT_TRUE(m_window.ControlAs<PanelProgressBar>(ctl::IDC_USB_PROGRESS)->File().isEmpty());

    // The UPS panel's dialog opens in that folder again, in a window of a
    // later start too; the card's does not, and cancelling shows no file.
    MainWindow later;
    QtDialogView laterView(later);
    Shown again;
    answer(again, std::nullopt);
    EXPECT_EQ(laterView.OpenFileDialog(filters, "*.UPS.S19", "*.UPS.S19"), std::nullopt);
    EXPECT_EQ(again.folder, folder);
    Shown card;
    answer(card, std::nullopt);
    EXPECT_EQ(laterView.OpenFileDialog(filters, "*.USB.S19", "*.USB.S19"), std::nullopt);
    EXPECT_EQ(card.folder, QDir::currentPath());
    EXPECT_EQ(card.suffix, QStringLiteral("USB.S19"));
    EXPECT_TRUE(later.ControlAs<PanelProgressBar>(ctl::IDC_UPS_PROGRESS)->File().isEmpty());
}

}  // namespace
