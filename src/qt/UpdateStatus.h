#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

#include "base/Event.h"

// One line under the firmware panels about the update: while it runs, its
// percent with the time it has taken and about how long it still needs;
// once it ended, how (succeeded, or failed and why) and when, until the next
// update begins. It follows the dialog's events (the progress of either
// panel and the update's result) and is told when the transfer's closing
// box comes, which ends its time.
class UpdateStatus : public QLabel {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    explicit UpdateStatus(QWidget* parent = nullptr);

    // Any event of the dialog; those of an update count.
    void Take(const Event& event);
    // The transfer's closing report is about to be shown: the time it took
    // is what it took until its last step.
    void TransferEnded();
    bool Running() const { return m_running; }
    // Tests set the clock the elapsed time is read from.
    void SetClock(std::function<Clock::time_point()> clock) { m_clock = std::move(clock); }

    // "0:07", "12:34", "1:02:03".
    static QString DurationText(std::chrono::seconds duration);

private:
    void Begin(const Event& event);
    void Refresh();
    QString Duration(Clock::time_point end) const;

    std::function<Clock::time_point()> m_clock = [] { return Clock::now(); };
    QTimer m_tick;
    QString m_name;
    bool m_running = false;
    bool m_transferred = false;
    int m_percent = 0;
    Clock::time_point m_start{};
    Clock::time_point m_last{};
    std::chrono::system_clock::time_point m_lastWall{};
};
