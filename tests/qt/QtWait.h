#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

#include "qt/CLogListBox.h"

// Runs the window thread's event loop until `done` is called (from any
// thread) or the deadline passes; true when it was called in time.
class EventLoopRun {
public:
    explicit EventLoopRun(std::chrono::milliseconds deadline) {
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(deadline);
        QObject::connect(&m_deadline, &QTimer::timeout, &m_loop, [this] { m_loop.exit(1); });
    }

    // Thread-safe: ends the loop from wherever it is called.
    void Done() {
        QMetaObject::invokeMethod(&m_loop, [this] { m_loop.exit(0); }, Qt::QueuedConnection);
    }

    bool Run() {
        m_deadline.start();
        const bool inTime = m_loop.exec() == 0;
        m_deadline.stop();
        return inTime;
    }

private:
    QEventLoop m_loop;
    QTimer m_deadline;
};

// Runs `action` once the window thread's event loop has started again (for
// acting on a modal dialog from inside its own loop).
inline void WhenIdle(std::function<void()> action) {
    QTimer::singleShot(0, qApp, std::move(action));
}

// Calls `onShown` for every top-level widget that is shown while it lives
// (message boxes and dialogs that a test answers).
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(std::function<void(QWidget*)> onShown) : m_onShown(std::move(onShown)) {
        qApp->installEventFilter(this);
    }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }
    ShowWatcher(const ShowWatcher&) = delete;
    ShowWatcher& operator=(const ShowWatcher&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) {
                m_onShown(widget);
            }
        }
        return false;
    }

private:
    std::function<void(QWidget*)> m_onShown;
};

// Runs the window thread's event loop until `done()` holds or the deadline passes.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Whether the log panel holds this line.
inline bool Logged(const CLogListBox& log, const std::string& line) {
    for (int i = 0; i < log.Count(); ++i) {
        if (log.Line(i) == line) {
            return true;
        }
    }
    return false;
}
