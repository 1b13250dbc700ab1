#pragma once

#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

#include "base/Event.h"
#include "qt/FittedLabel.h"

// One line under the firmware panels about the update of the open unit:
// while it runs, its percent and frames with the time it has taken and about
// how long it still needs; once it ended, how (succeeded, or failed and why),
// when and how many frames went, until the next update begins or another
// unit opens. It follows the dialog's events (the progress of either
// panel and the update's result) and is told when the transfer's closing
// box comes, which ends its time. It takes two lines, the rest elided with
// the whole text in its tool tip.
class UpdateStatus : public FittedLabel {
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
    // The unit the next update is for, as the window names it (empty: none).
    void SetUnit(const QString& unit) { m_unit = unit; }
    // Another unit opened: what was said of the last one's update goes.
    void Clear();
    // Tests set the clock the elapsed time is read from.
    void SetClock(std::function<Clock::time_point()> clock) { m_clock = std::move(clock); }

    // "0:07", "12:34", "1:02:03".
    static QString DurationText(std::chrono::seconds duration);

private:
    void Begin(int bar, Clock::time_point start);
    void Refresh();
    QString Duration(Clock::time_point end) const;
    QString Name(int bar) const;
    // ", 10 of 40 frames sent" while frames are counted.
    QString FramesText() const;

    std::function<Clock::time_point()> m_clock = [] { return Clock::now(); };
    QTimer m_tick;
    QString m_name;
    QString m_unit;
    std::size_t m_framesSent = 0;
    std::size_t m_framesToSend = 0;
    bool m_running = false;
    bool m_transferred = false;
    int m_percent = 0;
    Clock::time_point m_start{};
    Clock::time_point m_last{};
    std::chrono::system_clock::time_point m_lastWall{};
};
