/*
 * Follows one firmware update through the dialog's events and keeps a single text about it up to
 * date. The first progress event with a text starts the run, later ones move its percent and
 * frames, and a one-second timer refreshes the elapsed and remaining time between them.
 * TransferEnded freezes the time when the transfer is over, and the update's result then replaces
 * the text with the outcome. m_running says that the clock is ticking, while m_transferred
 * outlasts it until the result, so that the result can still report the transfer's own time.
 */
#include "qt/UpdateStatus.h"

#include <QDateTime>
#include <algorithm>

#include "base/ControlIds.h"
#include "qt/Latin1Text.h"

namespace {

constexpr std::chrono::seconds TICK{1};
constexpr int WHOLE = 100;
// What the line says while an update runs takes one, with a long unit name
// and a reason two.
constexpr int LINES = 2;

// Shown in local time, unlike durations, which are taken from the steady clock and so do not jump
// when the system time is set.
QString ClockText(std::chrono::system_clock::time_point time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count()).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

UpdateStatus::UpdateStatus(QWidget* parent) : FittedLabel(LINES, parent) {
    m_name = Name(0);
    setAccessibleDescription(QStringLiteral("How the last firmware update of the open unit goes or ended"));
    // The timer is only prepared here; Begin starts it.
    m_tick.setInterval(TICK);
    connect(&m_tick, &QTimer::timeout, this, &UpdateStatus::Refresh);
}

// Negative durations count as zero. 3723 seconds give 1 hour, 3723 / 60 % 60 = 2 minutes and 3
// seconds, so "1:02:03"; without a full hour the minutes lead and are not padded.
QString UpdateStatus::DurationText(std::chrono::seconds duration) {
    const auto total = std::max<std::int64_t>(0, duration.count());
    const auto hours = total / 3600;
    const auto minutes = total / 60 % 60;
    const auto seconds = total % 60;
    return hours > 0 ? QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

QString UpdateStatus::Name(int bar) const {
    const QString name = bar == ctl::IDC_USB_PROGRESS   ? QStringLiteral("USB firmware update")
                         : bar == ctl::IDC_UPS_PROGRESS ? QStringLiteral("UPS firmware update")
                                                        : QStringLiteral("Firmware update");
    return m_unit.isEmpty() ? name : name + QStringLiteral(" of ") + m_unit;
}

// The leading comma lets callers append the result as it is; with no frame total known it adds
// nothing.
QString UpdateStatus::FramesText() const {
    return m_framesToSend == 0 ? QString() : QStringLiteral(", %1 of %2 frames sent").arg(m_framesSent).arg(m_framesToSend);
}

void UpdateStatus::Clear() {
    m_running = false;
    m_transferred = false;
    m_tick.stop();
    m_name = Name(0);
    ShowText({});
}

QString UpdateStatus::Duration(Clock::time_point end) const {
    return DurationText(std::chrono::duration_cast<std::chrono::seconds>(end - m_start));
}

void UpdateStatus::Take(const Event& event) {
    if (const auto* progress = event.As<ProgressEvent>()) {
        // The panel's percent is emptied after the transfer's box, with
        // the frames the transfer sent in the end.
        if (progress->text.empty()) {
            // Only the frame counts are taken over, and only with a real total, so an emptied
            // panel cannot wipe them or start a new run.
            if (progress->framesToSend > 0) {
                m_framesSent = progress->framesSent;
                m_framesToSend = progress->framesToSend;
            }
            return;
        }
        // Timing starts at the event's own time, not at the time it is handled here.
        if (!m_running) {
            Begin(progress->bar, event.monotonicTime);
        }
        m_percent = std::clamp(progress->percent, 0, WHOLE);
        m_framesSent = progress->framesSent;
        m_framesToSend = progress->framesToSend;
        m_last = event.monotonicTime;
        m_lastWall = event.wallTime;
        Refresh();
        return;
    }
    const auto* result = event.As<OperationResult>();
    if (result == nullptr || result->operation != Operation::Update) {
        return;
    }
    m_running = false;
    m_tick.stop();
    const bool succeeded = result->Succeeded();
    // After a transfer the time of its last step counts, so the time a closing box stays open is
    // not added. Without any step, the result's own time is used and neither duration nor frames
    // are told.
    const auto when = m_transferred ? m_lastWall : event.wallTime;
    QString text = QStringLiteral("%1 %2 at %3").arg(m_name, succeeded ? QStringLiteral("succeeded") : QStringLiteral("failed"), ClockText(when));
    if (m_transferred) {
        text += QStringLiteral(" after %1").arg(Duration(m_last));
        text += FramesText();
    }
    if (!succeeded && !result->reason.empty()) {
        text += QStringLiteral(": ") + ToQString(result->reason);
    }
    ShowText(text);
    // The next update begins afresh.
    m_transferred = false;
    m_framesSent = 0;
    m_framesToSend = 0;
    m_name = Name(0);
}

// m_transferred stays set on purpose: the result that follows needs it to report the time and
// frames of this transfer.
void UpdateStatus::TransferEnded() {
    if (!m_running) {
        return;
    }
    m_running = false;
    m_tick.stop();
    // A step is shown before its record goes: how many frames went in the
    // end comes with the result.
    ShowText(QStringLiteral("%1: %2 %, ended at %3 after %4")
                .arg(m_name)
                .arg(m_percent)
                .arg(ClockText(m_lastWall), Duration(m_last)));
}

void UpdateStatus::Begin(int bar, Clock::time_point start) {
    m_running = true;
    m_transferred = true;
    m_name = Name(bar);
    m_start = start;
    m_tick.start();
}

void UpdateStatus::Refresh() {
    if (!m_running) {
        return;
    }
    // The elapsed time must not fall behind the last step, even if the clock reads earlier than
    // that event's time.
    const Clock::time_point now = std::max(m_clock(), m_last);
    QString text =
        QStringLiteral("%1: %2 %%3, %4 elapsed").arg(m_name).arg(m_percent).arg(FramesText(), Duration(now));
    if (m_percent > 0 && m_percent < WHOLE) {
        // At the pace so far, from the last step on.
        const auto perPercent = (m_last - m_start) / m_percent;
        // The time since the last step is taken off, so the estimate counts down between steps.
        // With 25 % reached after 10 s, one percent takes 0.4 s and 30 s are left; 4 s later it
        // says 26 s. It stops at zero when a step is overdue.
        const auto left = perPercent * (WHOLE - m_percent) - (now - m_last);
        text += QStringLiteral(", about %1 left")
                    .arg(DurationText(std::chrono::ceil<std::chrono::seconds>(std::max(left, Clock::duration::zero()))));
    }
    ShowText(text);
}
