/*
 * Plays a fixed series of user actions on the main window and saves three pictures. A step clicks
 * controls, then polls the window's state through Until, which runs the event loop meanwhile. The
 * steps share that one window, so each starts from what the earlier ones left in it. The first
 * step that fails ends the chain and turns the exit code into 1.
 */
#include "ScreenshotTour.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <cstdio>

#include "ModalAnswerer.h"
#include "base/ControlIds.h"
#include "qt/CLogListBox.h"
#include "qt/CycleChart.h"
#include "qt/DialogWindow.h"
#include "qt/StatusStrip.h"
#include "qt/UpdateStatus.h"

namespace {

constexpr std::chrono::seconds STEP_DEADLINE{30};
// The demo's quick battery test takes ten seconds and a few readings more.
constexpr std::chrono::seconds BATTERY_TEST_DEADLINE{60};
constexpr int CYCLE_READINGS = 6;
constexpr std::chrono::milliseconds EVENT_SLICE{20};

}  // namespace

ScreenshotTour::ScreenshotTour(DialogWindow& window, Options options)
    : m_window(window), m_main(window.Window()), m_options(std::move(options)) {}

// The condition is tested before the clock, so one that already holds succeeds without running any
// events.
bool ScreenshotTour::Until(const char* what, const std::function<bool()>& done, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            std::fprintf(stderr, "brevantolemory-screenshots: %s did not come about within %lld s\n", what,
                         static_cast<long long>(deadline.count()));
            return false;
        }
        // The slice is an upper bound; with no events pending the call returns sooner. A dialog's
        // exec() started by a handler runs inside this call, so condition and deadline wait until
        // it is answered.
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(EVENT_SLICE.count()));
    }
    return true;
}

bool ScreenshotTour::Save(const QString& name, QWidget& widget) {
    const QString path = QDir(m_options.outFolder).filePath(name);
    if (!widget.grab().save(path, "PNG")) {
        std::fprintf(stderr, "brevantolemory-screenshots: cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    std::printf("%s\n", path.toLocal8Bit().constData());
    return true;
}

bool ScreenshotTour::WindowUp() {
    return Until("the window on the screen", [this] {
        // A widget has no window handle until its native window exists, hence the null test first.
        return m_main.windowHandle() != nullptr && m_main.windowHandle()->isExposed();
    }, STEP_DEADLINE);
}

// The dialog as it always was, a unit open and one command answered.
bool ScreenshotTour::TypedCommand() {
    m_main.DeviceCombo().setCurrentIndex(0);
    m_main.ControlAs<QAbstractButton>(ctl::IDC_OPEN_DEVICE)->click();
    auto* edit = m_main.ControlAs<QLineEdit>(ctl::IDC_COMMAND_EDIT);
    edit->setText(QStringLiteral("Q1"));
    // setText() sends no key events, so the signal that Enter would cause is raised directly.
    QMetaObject::invokeMethod(edit, &QLineEdit::returnPressed);
    const CLogListBox& log = m_main.LogList();
    // Only the newest line counts: with 3 lines, Line(2) must start with a parenthesis. The count
    // test keeps an empty log from asking for line -1.
    return Until("the reply to Q1", [&log] { return log.Count() > 0 && log.Line(log.Count() - 1).starts_with("("); },
                 STEP_DEADLINE);
}

bool ScreenshotTour::Cycle() {
    m_main.SetServiceView(true);
    m_main.resize(m_main.minimumSize());
    m_main.Strip().ChartButton().click();
    m_main.ControlAs<QAbstractButton>(ctl::IDC_BEGIN_AUTO_SEND)->click();
    // The result is kept, not returned, so that the stop button is clicked after a time-out too.
    // At least 6 readings are asked for, as one slice may add several.
    const bool read = Until("the cycle's readings", [this] { return m_main.Chart().SampleCount() >= CYCLE_READINGS; },
                            STEP_DEADLINE);
    m_main.ControlAs<QAbstractButton>(ctl::IDC_STOP_AUTO_SEND)->click();
    return read && Until("the cycle's end", [this] {
        return m_main.ControlAs<QAbstractButton>(ctl::IDC_BEGIN_AUTO_SEND)->isEnabled();
    }, STEP_DEADLINE);
}

bool ScreenshotTour::BatteryTest() {
    // Installed before the click, since a box opened with exec() would keep click() from returning
    // until answered.
    const ModalAnswerer answerer(m_options.firmware);
    m_main.ControlAs<QAbstractButton>(ctl::IDC_BATTERY_TEST)->click();
    return Until("the battery test's verdict", [&] { return !answerer.Boxes().isEmpty(); }, BATTERY_TEST_DEADLINE);
}

// The file chosen, the protected section ticked (the demo's file lies
// there), the update confirmed and its success told.
bool ScreenshotTour::Update() {
    // From the working folder, as a technician's file would be.
    const QString firmware = QDir::current().filePath(QFileInfo(m_options.firmware).fileName());
    // QFile::copy does not overwrite: a file of that name already in the working folder fails the
    // step.
    if (!QFile::copy(m_options.firmware, firmware)) {
        std::fprintf(stderr, "brevantolemory-screenshots: cannot copy %s into the working folder\n",
                     m_options.firmware.toLocal8Bit().constData());
        return false;
    }
    const ModalAnswerer answerer(firmware);
    m_main.ControlAs<QAbstractButton>(ctl::IDC_UPS_SELECT_FILE)->click();
    m_main.ControlAs<QAbstractButton>(ctl::IDC_PROTECT_SECTION)->click();
    auto* update = m_main.ControlAs<QAbstractButton>(ctl::IDC_UPS_UPDATE);
    // click() does nothing on a disabled button, so without this test the step would sit out its
    // 30 seconds.
    if (!update->isEnabled()) {
        std::fprintf(stderr, "brevantolemory-screenshots: %s was not prepared for the update\n",
                     m_options.firmware.toLocal8Bit().constData());
        return false;
    }
    update->click();
    return Until("the update's end", [this] { return m_main.UpdateLine().text().contains(QLatin1String(" succeeded at ")); },
                 STEP_DEADLINE) &&
           Until("the window after the update", [this] {
               return m_main.ControlAs<QAbstractButton>(ctl::IDC_SEND_COMMAND)->isEnabled();
           }, STEP_DEADLINE);
}

int ScreenshotTour::Run() {
    // The order matters: the first picture comes before Cycle changes the view and size, the other
    // two after the update.
    const bool done = WindowUp() && TypedCommand() && Save(QStringLiteral("screenshot.png"), m_main) && Cycle() &&
                      BatteryTest() && Update() && Save(QStringLiteral("screenshot-service.png"), m_main) &&
                      Save(QStringLiteral("screenshot-chart.png"), m_main.Chart());
    m_main.close();
    return done ? 0 : 1;
}
