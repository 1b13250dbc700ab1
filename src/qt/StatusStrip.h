#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "base/Event.h"

class FittedLabel;
class QLabel;
class QPushButton;

// The UPS at a glance: the values of the last Q1 reply with their units and
// its status bits as words. A reply to another command leaves it as it is; a
// Q1 exchange without a decodable reply marks what it shows as stale.
// Readings are shown at most once per turn of the event loop, however fast
// they come. Below them, the verdict of the last battery test stays until
// the next reading.
class StatusStrip : public QFrame {
    Q_OBJECT

public:
    enum class Value { Input, Fault, Output, Load, Frequency, Battery, Temperature };
    static constexpr int VALUE_COUNT = 7;

    explicit StatusStrip(QWidget* parent = nullptr);

    // A Status event of the dialog.
    void Take(const Event& event);
    // The unit it showed is closed: no value, no word, nothing stale, and
    // a reading of it still on its way is not shown.
    void Clear();

    // What is shown now (after the event loop has run).
    QString ValueText(Value value) const;
    // The words of the status bits that are set.
    QStringList ActiveWords() const;
    bool IsStale() const { return m_stale; }
    QString StaleReason() const { return m_staleReason; }
    // The battery test's verdict ("Battery test failed at 10:02:11: ..."),
    // shown until the next reading is; readings taken before it still come
    // first.
    void ShowVerdict(const QString& verdict, bool passed);
    QString Verdict() const;
    const FittedLabel& VerdictLine() const { return *m_verdict; }
    // The button that shows and hides the chart of the cycle.
    QPushButton& ChartButton() const { return *m_chartButton; }

private:
    struct Word {
        QLabel* label;
        bool active = false;
    };

    void ScheduleRefresh();
    void Refresh();
    void ShowState();
    void ShowReading(const DecodedReply& variables);
    void SetWord(std::size_t word, bool active, const QString& text = {});

    std::array<QLabel*, VALUE_COUNT> m_values{};
    std::vector<Word> m_words;
    QLabel* m_staleLabel = nullptr;
    FittedLabel* m_verdict = nullptr;
    QPushButton* m_chartButton = nullptr;
    // The newest event not shown yet.
    ExchangeEvent m_pending;
    bool m_hasPending = false;
    bool m_refreshScheduled = false;
    bool m_stale = false;
    QString m_staleReason;
};
