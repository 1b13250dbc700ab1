#include "qt/StatusStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "qt/FittedLabel.h"
#include "qt/Latin1Text.h"

namespace {

// Compared with the command of an event; other commands are ignored by Take.
constexpr const char* Q1_COMMAND = "Q1";
constexpr const char* NO_VALUE = "-";

// One value of the upper row: its caption, the variable it is read from and the unit put after it.
// The unit is UTF-8, since the degree sign is not ASCII.
struct ValueShown {
    const char* name;
    const char* variable;
    const char* unit;
};

// In the order of StatusStrip::Value.
constexpr std::array<ValueShown, StatusStrip::VALUE_COUNT> VALUES = {{
    {"Input", "input.voltage", "V"},
    {"Fault", "input.voltage.fault", "V"},
    {"Output", "output.voltage", "V"},
    {"Load", "ups.load", "%"},
    {"Frequency", "input.frequency", "Hz"},
    {"Battery", "battery.voltage", "V"},
    {"Temperature", "ups.temperature", "\u00B0C"},
}};

// Indexes both WORDS and m_words, so the order here and in WORDS must be the same. WORD_COUNT
// stays last because it gives the size.
enum WordIndex { UTILITY_FAIL, BATTERY_LOW, BYPASS, UPS_FAILED, STANDBY, TEST, SHUTDOWN, BEEPER, WORD_COUNT };

// The word each status bit shows while it is not set.
constexpr std::array<const char*, WORD_COUNT> WORDS = {
    "Utility fail", "Battery low",     "Bypass/Boost/Trim", "UPS failed",
    "Standby type", "Test in progress", "Shutdown active",  "Beeper on",
};

QString Variable(const DecodedReply& status, const char* name) {
    const ReplyValue* value = status.Find(name);
    return value == nullptr ? QString() : ToQString(value->text);
}

}  // namespace

StatusStrip::StatusStrip(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAccessibleName(QStringLiteral("UPS status"));
    setAccessibleDescription(QStringLiteral("The values and status bits of the last Q1 reply, and the verdict of the "
                                            "last battery test until the next reading"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    constexpr int BETWEEN_ITEMS = 12;
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(BETWEEN_ITEMS);
    for (std::size_t i = 0; i < VALUES.size(); ++i) {
        m_values[i] = new QLabel(this);
        m_values[i]->setTextFormat(Qt::PlainText);
        valueRow->addWidget(m_values[i]);
    }
    valueRow->addStretch();
    m_chartButton = new QPushButton(QStringLiteral("Chart"), this);
    m_chartButton->setCheckable(true);
    m_chartButton->setAutoDefault(false);
    m_chartButton->setAccessibleDescription(QStringLiteral("Shows or hides the chart of the Q1 readings"));
    valueRow->addWidget(m_chartButton);
    rows->addLayout(valueRow);

    auto* wordRow = new QHBoxLayout;
    wordRow->setSpacing(BETWEEN_ITEMS);
    for (const char* word : WORDS) {
        auto* label = new QLabel(QLatin1String(word), this);
        label->setTextFormat(Qt::PlainText);
        wordRow->addWidget(label);
        m_words.push_back({label});
    }
    wordRow->addStretch();
    // Beside the words, where there is room: showing it never squeezes the values.
    m_staleLabel = new QLabel(QStringLiteral("stale"), this);
    m_staleLabel->setVisible(false);
    m_staleLabel->setAccessibleDescription(QStringLiteral("The last Q1 exchange gave no reading: the values are old"));
    wordRow->addWidget(m_staleLabel);
    rows->addLayout(wordRow);
    m_verdict = new FittedLabel(1, this);
    m_verdict->setAccessibleDescription(QStringLiteral("The last battery test's verdict"));
    rows->addWidget(m_verdict);
    ShowReading(DecodedReply{});
    ShowState();
}

void StatusStrip::Take(const Event& event) {
    const auto* exchange = event.As<ExchangeEvent>();
    if (exchange == nullptr || exchange->command != Q1_COMMAND) {
        return;
    }
    m_pending = *exchange;
    m_hasPending = true;
    ScheduleRefresh();
}

void StatusStrip::Clear() {
    m_hasPending = false;
    m_verdict->ShowText({});
    m_stale = false;
    m_staleReason.clear();
    ShowReading(DecodedReply{});
    ShowState();
}

void StatusStrip::ScheduleRefresh() {
    if (m_refreshScheduled) {
        return;
    }
    m_refreshScheduled = true;
    // Runs once control is back in the event loop. With `this` as context the call is dropped if
    // the strip is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        Refresh();
    });
}

void StatusStrip::Refresh() {
    if (!m_hasPending) {
        return;
    }
    m_hasPending = false;
    m_verdict->ShowText({});
    if (!m_pending.answered) {
        m_stale = true;
        m_staleReason = QStringLiteral("no reply to Q1");
    } else if (!m_pending.decoded) {
        m_stale = true;
        m_staleReason = ToQString(m_pending.problem);
    } else {
        m_stale = false;
        m_staleReason.clear();
        ShowReading(*m_pending.decoded);
    }
    ShowState();
}

void StatusStrip::ShowState() {
    for (QLabel* value : m_values) {
        value->setEnabled(!m_stale);
    }
    for (const Word& word : m_words) {
        // A stale strip greys its words but keeps the active ones bold, so the last known state
        // can still be read.
        word.label->setEnabled(!m_stale && word.active);
        QFont font = word.label->font();
        font.setBold(word.active);
        word.label->setFont(font);
    }
    m_staleLabel->setVisible(m_stale);
    m_staleLabel->setToolTip(m_staleReason);
}

void StatusStrip::ShowReading(const DecodedReply& variables) {
    for (std::size_t i = 0; i < VALUES.size(); ++i) {
        const QString value = Variable(variables, VALUES[i].variable);
        m_values[i]->setText(QLatin1String(VALUES[i].name) + QLatin1Char(' ') +
                             (value.isEmpty() ? QLatin1String(NO_VALUE) : value + QLatin1Char(' ') + QString::fromUtf8(VALUES[i].unit)));
    }
    const ReplyValue* status = variables.Find("ups.status");
    const std::vector<std::string> none;
    const std::vector<std::string>& words = status != nullptr ? status->flags : none;
    const auto flagged = [&words](const char* flag) { return std::find(words.begin(), words.end(), flag) != words.end(); };
    SetWord(UTILITY_FAIL, flagged("OB"));
    SetWord(BATTERY_LOW, flagged("LB"));
    SetWord(BYPASS, false);
    for (const char* flag : {"BYPASS", "BOOST", "TRIM"}) {
        if (flagged(flag)) {
            const QString word = QLatin1String(flag);
            SetWord(BYPASS, true, word.left(1) + word.mid(1).toLower());
        }
    }
    SetWord(UPS_FAILED, !Variable(variables, "ups.alarm").isEmpty());
    SetWord(STANDBY, Variable(variables, "ups.type") == QLatin1String("offline / line interactive"));
    SetWord(TEST, flagged("CAL"));
    SetWord(SHUTDOWN, flagged("FSD"));
    SetWord(BEEPER, Variable(variables, "ups.beeper.status") == QLatin1String("enabled"));
}

// An empty text restores the standard word. Font and colour do not change until ShowState runs.
void StatusStrip::SetWord(std::size_t word, bool active, const QString& text) {
    Word& shown = m_words[word];
    shown.active = active;
    shown.label->setText(text.isEmpty() ? QLatin1String(WORDS[word]) : text);
}

void StatusStrip::ShowVerdict(const QString& verdict, bool passed) {
    Refresh();
    QFont font = m_verdict->font();
    font.setBold(!passed);
    m_verdict->setFont(font);
    m_verdict->ShowText(verdict);
}

QString StatusStrip::Verdict() const { return m_verdict->text(); }

QString StatusStrip::ValueText(Value value) const { return m_values[static_cast<std::size_t>(value)]->text(); }

// Gives the words as displayed, so "Trim" rather than the common word, and still lists them while
// the strip is stale.
QStringList StatusStrip::ActiveWords() const {
    QStringList words;
    for (const Word& word : m_words) {
        if (word.active) {
            words.append(word.label->text());
        }
    }
    return words;
}
