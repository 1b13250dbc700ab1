/*
 * Collects decoded Q1 readings and draws them as four lines over time in a window of its own,
 * which can be saved as a picture. Take stores a reading in four parallel deques, widens the value
 * ranges and notes where a line must break; it does not draw, but starts a timer if the window is
 * visible. Redraw then turns the stored state into thinned line pieces and fresh axis ranges.
 * Showing the window and saving it also redraw, so readings taken while it was hidden appear.
 * Breaks are stored as indices into the deques, which therefore must grow together and must not
 * lose readings from the front.
 */
#include "qt/CycleChart.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "dialog/AppText.h"
#include "qt/ChartDecimation.h"
#include "qt/ChartPlacement.h"
#include "qt/FileFolders.h"
#include "qt/Latin1Text.h"
#include "qt/PlainTextBox.h"

namespace {

// The timer is started by the first reading after a drawing and not restarted by later ones, so
// this is both the longest wait for a reading to appear and the shortest time between two timed
// redraws.
constexpr std::chrono::milliseconds REDRAW_INTERVAL{250};
// Keeps a usable resolution while the plot area is still tiny, as before the first layout. From
// 200 pixels of width upwards PIXELS_PER_BUCKET decides: 1000 pixels give 500 buckets.
constexpr int FEWEST_BUCKETS = 100;
// A low and a high point every two pixels look the same as one every pixel
// and cost half the drawing.
constexpr int PIXELS_PER_BUCKET = 2;
constexpr QSize INITIAL_SIZE{720, 420};
// Beside the main window it may be this narrow; narrower, it goes over it.
constexpr QSize LEAST_SIZE{480, 320};
// "brevantolemory-chart-TR3000-SN0421-2026-12-16_07-06-39.png"
constexpr const char* CHART_FILE_PREFIX = "brevantolemory-chart-";
// Dashes stand between the time's parts because Windows does not allow a colon in a file name.
constexpr const char* CHART_FILE_TIME = "yyyy-MM-dd_HH-mm-ss";
constexpr const char* READINGS_TITLE = "Q1 readings";
// Between the parts of a unit's name.
constexpr char16_t UNIT_SEPARATOR[] = u" \u2014 ";
constexpr qint64 SECOND_MS = 1000;
constexpr qint64 MINUTE_MS = 60 * SECOND_MS;
constexpr qint64 HOUR_MS = 60 * MINUTE_MS;
constexpr qint64 DAY_MS = 24 * HOUR_MS;
// The steps between the time axis's labels, the least that covers the
// readings is taken.
constexpr std::array<qint64, 20> TIME_STEPS = {
    SECOND_MS,      2 * SECOND_MS,  5 * SECOND_MS, 10 * SECOND_MS, 15 * SECOND_MS, 30 * SECOND_MS, MINUTE_MS,
    2 * MINUTE_MS,  5 * MINUTE_MS,  10 * MINUTE_MS, 15 * MINUTE_MS, 30 * MINUTE_MS, HOUR_MS,       2 * HOUR_MS,
    3 * HOUR_MS,    6 * HOUR_MS,    12 * HOUR_MS,   DAY_MS,         2 * DAY_MS,     7 * DAY_MS};
// A pause this many times the usual time between readings, and at least
// MIN_PAUSE, is a gap in the line.
constexpr int PAUSE_FACTOR = 3;
constexpr std::chrono::milliseconds MIN_PAUSE{2000};
// How much a new interval moves the usual one, in eighths.
constexpr int USUAL_WEIGHT_EIGHTHS = 2;
// About this many steps on a value axis.
constexpr double AXIS_STEPS = 5.0;
// Steady values still get a little height: this part of their value (and
// at least the absolute least) is the span their band shows.
constexpr double VOLT_LEAST_SPAN = 0.02;
// The absolute least takes over where the relative part gets too small: 2 % of 230 V is 4.6 V, but
// below 50 V it would be less than 1 V, so 1 V is used.
constexpr double VOLT_LEAST_SPAN_ABSOLUTE = 1.0;
constexpr double BATTERY_LEAST_SPAN = 0.05;
constexpr double BATTERY_LEAST_SPAN_ABSOLUTE = 0.05;
constexpr double LOAD_LEAST_SPAN = 0.1;
constexpr double LOAD_LEAST_SPAN_ABSOLUTE = 5.0;
// The parts of the plot's height, from its bottom, that each axis keeps
// its values in: steady values of different kinds never meet.
constexpr double MAINS_BAND_BOTTOM = 0.70;
// The bands leave 0.08 of the height free between them (0.62 to 0.70 and 0.32 to 0.40), room for
// the wide pen. Moving one edge means checking its neighbour.
constexpr double MAINS_BAND_TOP = 0.95;
constexpr double BATTERY_BAND_BOTTOM = 0.40;
constexpr double BATTERY_BAND_TOP = 0.62;
constexpr double LOAD_BAND_BOTTOM = 0.05;
constexpr double LOAD_BAND_TOP = 0.32;
// Input voltage is drawn wide and faded, output voltage thin on top of it,
// so that equal values show as both.
constexpr int WIDE_PEN = 6;
constexpr int FADED_ALPHA = 110;
constexpr int THIN_PEN = 2;

// Used as a plain index into SERIES, m_samples, m_ranges and the local axes arrays, and as the
// series number in LastValue and HeightOf. Reordering it means reordering all of those.
enum SeriesIndex { INPUT, OUTPUT, LOAD, BATTERY };

// The name goes to the legend; the variable is the key under which Take looks the value up in the
// decoded reply.
struct SeriesShown {
    const char* name;
    const char* variable;
};

// In the order of SeriesIndex.
constexpr std::array<SeriesShown, CycleChart::SERIES_COUNT> SERIES = {{
    {"Input voltage (V)", "input.voltage"},
    {"Output voltage (V)", "output.voltage"},
    {"Load (%)", "ups.load"},
    {"Battery voltage (V)", "battery.voltage"},
}};


QValueAxis* AddValueAxis(QChart& chart, const QString& title, Qt::Alignment side) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    // Ticks on round numbers, whatever range the bands give the axis.
    axis->setTickType(QValueAxis::TicksDynamic);
    // Dynamic ticks are counted from this anchor in steps of the tick interval, so an axis from
    // 214.82 to 233.22 with step 5 is labelled 215, 220, 225 and 230.
    axis->setTickAnchor(0.0);
    chart.addAxis(axis, side);
    return axis;
}

// 1, 2 or 5 times a power of ten, the least not below `rough`.
double RoundStep(double rough) {
    // The power of ten at or below `rough`; the floor of 1e-9 keeps the logarithm away from 0. For
    // 3.68 the power is 1 and the factor 5 is the first to reach it, giving 5. For 7 no factor
    // does, so the result is 10.
    const double power = std::pow(10.0, std::floor(std::log10(std::max(rough, 1e-9))));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            return factor * power;
        }
    }
    return 10.0 * power;
}

void SetAxisRange(QValueAxis& axis, double low, double high) {
    axis.setRange(low, high);
    const double step = RoundStep((high - low) / AXIS_STEPS);
    axis.setTickInterval(step);
    // Just enough decimals to tell neighbouring labels apart: a step of 5 needs none, 0.2 needs
    // one, 0.05 needs two. The clamp keeps steps of 10 and more from giving a negative count.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 3);
    axis.setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}

}  // namespace

const CycleChart::Band CycleChart::MAINS_BAND{MAINS_BAND_BOTTOM, MAINS_BAND_TOP};
const CycleChart::Band CycleChart::BATTERY_BAND{BATTERY_BAND_BOTTOM, BATTERY_BAND_TOP};
const CycleChart::Band CycleChart::LOAD_BAND{LOAD_BAND_BOTTOM, LOAD_BAND_TOP};

// The first value sets both ends, so the initial zeros do not count as a reading. The range only
// widens: one outlier keeps its axis stretched for as long as the chart exists.
void CycleChart::Range::Add(double value) {
    low = empty ? value : std::min(low, value);
    high = empty ? value : std::max(high, value);
    empty = false;
}

// The order matters: the three value axes and the time axis must be in the chart before
// EnsureSegmentSeries attaches lines to them, and the first piece must exist before Redraw. The
// view takes ownership of the chart, and the chart of its axes and series, so the raw pointers
// need no delete.
CycleChart::CycleChart(QWidget* parent) : QWidget(parent, Qt::Window) {
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->legend()->setVisible(true);
    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setTickCount(TIME_TICKS);
    m_timeAxis->setTitleText(QStringLiteral("Time of day"));
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_voltAxis = AddValueAxis(*m_chart, QStringLiteral("Voltage (V)"), Qt::AlignLeft);
    m_loadAxis = AddValueAxis(*m_chart, QStringLiteral("Load (%)"), Qt::AlignRight);
    m_batteryAxis = AddValueAxis(*m_chart, QStringLiteral("Battery (V)"), Qt::AlignRight);
    EnsureSegmentSeries(1);
    m_view = new QChartView(m_chart, this);
    UpdateTitle();
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setAccessibleName(QStringLiteral("Chart of the Q1 readings"));
    m_view->setAccessibleDescription(QStringLiteral("Input and output voltage, load and battery voltage over time"));
    m_saveButton = new QPushButton(QStringLiteral("Save Chart..."), this);
    m_saveButton->setAutoDefault(false);
    m_saveButton->setAccessibleDescription(QStringLiteral("Saves the chart as a PNG or SVG picture"));
    connect(m_saveButton, &QPushButton::clicked, this, &CycleChart::SaveWithDialog);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    layout->addLayout(buttons);
    resize(INITIAL_SIZE);

    m_redrawTimer.setSingleShot(true);
    m_redrawTimer.setInterval(REDRAW_INTERVAL);
    connect(&m_redrawTimer, &QTimer::timeout, this, &CycleChart::Redraw);
    Redraw();
}

// The series of the first piece of line set the look; the later pieces
// copy it and stay out of the legend.
void CycleChart::EnsureSegmentSeries(std::size_t segments) {
    // One entry per SeriesIndex: input and output voltage share an axis, so equal voltages lie at
    // the same height.
    QValueAxis* axes[] = {m_voltAxis, m_voltAxis, m_loadAxis, m_batteryAxis};
    while (m_series.size() < segments) {
        std::array<QLineSeries*, SERIES_COUNT> piece{};
        for (std::size_t i = 0; i < SERIES.size(); ++i) {
            piece[i] = new QLineSeries;
            piece[i]->setName(QLatin1String(SERIES[i].name));
            // The chart must own the line before an axis can be attached. Adding it also gives it
            // its theme colour and its legend marker, so the pen is read and the markers are
            // looked up after this step.
            m_chart->addSeries(piece[i]);
            piece[i]->attachAxis(m_timeAxis);
            piece[i]->attachAxis(axes[i]);
            // The piece is pushed after the inner loop, so m_series is still empty for all four
            // values of the first piece.
            if (m_series.empty()) {
                QPen pen = piece[i]->pen();
                pen.setWidth(i == INPUT ? WIDE_PEN : THIN_PEN);
                if (i == INPUT) {
                    QColor faded = pen.color();
                    faded.setAlpha(FADED_ALPHA);
                    pen.setColor(faded);
                }
                piece[i]->setPen(pen);
            } else {
                piece[i]->setPen(m_series.front()[i]->pen());
                for (QLegendMarker* marker : m_chart->legend()->markers(piece[i])) {
                    marker->setVisible(false);
                }
            }
        }
        m_series.push_back(piece);
    }
}

// Stores a reading whole or not at all. The four values are fetched before anything is changed, so
// a reply that lacks one leaves the deques at equal length; Redraw relies on that when it applies
// indices found on the input voltage to the other values.
void CycleChart::Take(const Event& event) {
    const auto* exchange = event.As<ExchangeEvent>();
    if (exchange == nullptr || exchange->command != "Q1" || !exchange->decoded) {
        return;
    }
    std::array<double, SERIES_COUNT> values{};
    for (std::size_t i = 0; i < SERIES.size(); ++i) {
        const std::optional<double> reading = exchange->decoded->Number(SERIES[i].variable);
        if (!reading) {
            return;
        }
        values[i] = *reading;
    }
    const auto time = std::chrono::duration_cast<std::chrono::milliseconds>(event.wallTime.time_since_epoch());
    if (!m_samples[INPUT].empty()) {
        const std::chrono::milliseconds interval(time.count() - static_cast<std::int64_t>(m_samples[INPUT].back().x()));
        // A usual interval of 0 means not known yet, and then no pause is seen. At a usual 1000 ms
        // the line breaks above 3000 ms; at 500 ms three times would be 1500 ms, so MIN_PAUSE
        // holds it until 2000 ms.
        const bool pause = m_usualInterval.count() > 0 && interval >= MIN_PAUSE &&
                           interval > PAUSE_FACTOR * m_usualInterval;
        if (m_breakAsked || pause) {
            // The reading is not appended yet, so the present size is the index it will get: the
            // new piece starts with it. The usual interval is forgotten, as the cycle may go on at
            // another pace.
            m_breaks.push_back({m_samples[INPUT].size(), m_breakAsked, interval});
            m_usualInterval = std::chrono::milliseconds(0);
        } else {
            // A running average: the first interval is taken as it is, later ones count for two
            // eighths. From 1000 ms, an interval of 1400 ms gives (1000 * 6 + 1400 * 2) / 8 = 1100
            // ms.
            m_usualInterval = m_usualInterval.count() == 0
                                  ? interval
                                  : (m_usualInterval * (8 - USUAL_WEIGHT_EIGHTHS) + interval * USUAL_WEIGHT_EIGHTHS) / 8;
        }
    }
    // Cleared even when this is the first reading: a break asked for before there was a line has
    // nothing to separate.
    m_breakAsked = false;
    // A unit is listed once, at its first reading, and the title changes only then. Without a
    // known unit the reading is still kept.
    if (m_unit && std::find(m_readUnits.begin(), m_readUnits.end(), *m_unit) == m_readUnits.end()) {
        m_readUnits.push_back(*m_unit);
        UpdateTitle();
    }
    for (std::size_t i = 0; i < SERIES.size(); ++i) {
        // Milliseconds since 1970 are far below 2^53, so the double holds them exactly and the
        // casts back to integers lose nothing.
        m_samples[i].emplace_back(static_cast<double>(time.count()), values[i]);
        m_ranges[i].Add(values[i]);
    }
    ScheduleRedraw();
}

void CycleChart::BreakSeries() { m_breakAsked = true; }

void CycleChart::SetUnit(const std::optional<UnitIdentity>& unit) {
    m_unit = unit;
    UpdateTitle();
}

namespace {

QString UnitName(const UnitIdentity& unit) {
    QStringList parts;
    for (const std::string& part : unit.Parts()) {
        parts.append(ToQString(part));
    }
    return parts.join(QString::fromUtf16(UNIT_SEPARATOR));
}

}  // namespace

// What was read and from which units: those of the readings it holds, or,
// before any, the one that is open.
void CycleChart::UpdateTitle() {
    QStringList units;
    for (const UnitIdentity& unit : m_readUnits) {
        units.append(UnitName(unit));
    }
    if (units.isEmpty() && m_unit) {
        units.append(UnitName(*m_unit));
    }
    QString title = QLatin1String(READINGS_TITLE);
    if (!units.isEmpty()) {
        title += QStringLiteral(" of ") + units.join(QStringLiteral(", then "));
    }
    m_chart->setTitle(title);
    setWindowTitle(title + QString::fromUtf16(UNIT_SEPARATOR) + QLatin1String(APP_CAPTION));
}

// Takes the smallest step whose four intervals, begun at a multiple of the step, reach the last
// reading. From 12:00:07 to 12:01:47, steps of 15 s begin at 12:00:00 and end at 12:01:00, too
// early; 30 s reach 12:02:00, so the labels stand half a minute apart.
CycleChart::TimeScale CycleChart::ScaleFor(qint64 firstMs, qint64 lastMs) {
    const qint64 intervals = TIME_TICKS - 1;
    // The remainder is brought to 0 or above before it is subtracted, so times before 1970 are
    // rounded down too: -1 with a step of 1000 gives -1000, where a plain `%` would give 0.
    const auto floorTo = [](qint64 value, qint64 step) { return value - ((value % step) + step) % step; };
    qint64 step = TIME_STEPS.back();
    for (const qint64 candidate : TIME_STEPS) {
        if (floorTo(firstMs, candidate) + intervals * candidate >= lastMs) {
            step = candidate;
            break;
        }
    }
    // Longer than the longest step covers: whole days.
    while (floorTo(firstMs, step) + intervals * step < lastMs) {
        step += DAY_MS;
    }
    const qint64 first = floorTo(firstMs, step);
    const qint64 last = first + intervals * step;
    QString format = step < MINUTE_MS ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    // A range that crosses midnight would show times without telling which day they belong to, so
    // the date is put in front.
    if (QDateTime::fromMSecsSinceEpoch(first).date() != QDateTime::fromMSecsSinceEpoch(last).date()) {
        format = QStringLiteral("d MMM ") + format;
    }
    return {first, last, format};
}

QStringList CycleChart::TimeLabels() const {
    QStringList labels;
    const qint64 first = m_timeAxis->min().toMSecsSinceEpoch();
    const qint64 last = m_timeAxis->max().toMSecsSinceEpoch();
    const int ticks = m_timeAxis->tickCount();
    for (int i = 0; i < ticks; ++i) {
        // Multiplied before it is divided, so that rounding does not add up from label to label;
        // max(1, ...) avoids dividing by zero with a single tick.
        const qint64 at = first + (last - first) * i / std::max(1, ticks - 1);
        labels.append(QDateTime::fromMSecsSinceEpoch(at).toString(m_timeAxis->format()));
    }
    return labels;
}

void CycleChart::ShowBeside(const QWidget& main) {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    const QScreen* screen = main.screen();
    // Before it was first shown its frame is not known: it is taken to be the main window's.
    const QRect ownFrame = frameGeometry();
    // The widths of the title bar and borders, taken as the difference between outer and inner
    // rectangle. setGeometry below sets the inner one, so the placement needs them to keep the
    // whole window on the screen.
    QMargins frame(geometry().left() - ownFrame.left(), geometry().top() - ownFrame.top(),
                   ownFrame.right() - geometry().right(), ownFrame.bottom() - geometry().bottom());
    if (frame.isNull()) {
        const QRect mainFrame = main.frameGeometry();
        const QRect mainClient = main.geometry();
        frame = QMargins(mainClient.left() - mainFrame.left(), mainClient.top() - mainFrame.top(),
                         mainFrame.right() - mainClient.right(), mainFrame.bottom() - mainClient.bottom());
    }
    const ChartPlacement placement(main.frameGeometry(), screen->availableGeometry(), frame);
    const QSize wanted = INITIAL_SIZE;
    setScreen(const_cast<QScreen*>(screen));
    // The wanted size is the initial one, not the one the window had when it was hidden. boundedTo
    // keeps the least size from exceeding the wanted one should INITIAL_SIZE be made smaller.
    setGeometry(placement.Place(wanted, LEAST_SIZE.boundedTo(wanted)));
    show();
    raise();
    activateWindow();
}

int CycleChart::SegmentCount() const {
    return m_samples[INPUT].empty() ? 0 : static_cast<int>(m_breaks.size()) + 1;
}

std::vector<std::size_t> CycleChart::DrawnBreaks() const {
    std::vector<Break> breaks = m_breaks;
    // One break fewer than pieces: of 40 breaks, 31 are kept and make 32 pieces. Sorting puts
    // breaks that were asked for ahead of pauses and longer gaps ahead of shorter ones, so resize
    // cuts off the least telling.
    if (breaks.size() >= MOST_SEGMENTS) {
        std::sort(breaks.begin(), breaks.end(), [](const Break& a, const Break& b) {
            return a.asked != b.asked ? a.asked : a.pause > b.pause;
        });
        breaks.resize(MOST_SEGMENTS - 1);
    }
    std::vector<std::size_t> indices;
    indices.reserve(breaks.size());
    for (const Break& piece : breaks) {
        indices.push_back(piece.index);
    }
    // Back in order of time: Redraw reads neighbouring entries as the end of one piece and the
    // start of the next.
    std::sort(indices.begin(), indices.end());
    return indices;
}

void CycleChart::ScheduleRedraw() {
    if (isVisible() && !m_redrawTimer.isActive()) {
        m_redrawTimer.start();
    }
}

// Rebuilds the drawing from the stored readings without changing them, so it may be called at any
// time. Pieces are half-open index ranges. A break has an index of at least 1 and no two share
// one, so a piece holds at least one reading and `end - 1` is valid.
void CycleChart::Redraw() {
    const std::size_t count = m_samples[INPUT].size();
    const std::vector<std::size_t> breaks = DrawnBreaks();
    const std::size_t segments = count == 0 ? 0 : breaks.size() + 1;
    EnsureSegmentSeries(std::max<std::size_t>(segments, 1));
    const auto begin = [&](std::size_t segment) { return segment == 0 ? 0 : breaks[segment - 1]; };
    const auto end = [&](std::size_t segment) { return segment < breaks.size() ? breaks[segment] : count; };
    const auto span = [&](std::size_t segment) {
        return m_samples[INPUT][end(segment) - 1].x() - m_samples[INPUT][begin(segment)].x();
    };
    double totalSpan = 0.0;
    for (std::size_t segment = 0; segment < segments; ++segment) {
        totalSpan += span(segment);
    }
    // The plot's width is shared among the pieces by the time each covers.
    const int buckets =
        std::max(FEWEST_BUCKETS, static_cast<int>(m_chart->plotArea().width()) / PIXELS_PER_BUCKET);
    for (std::size_t segment = 0; segment < m_series.size(); ++segment) {
        const bool drawn = segment < segments;
        // Two pieces of 30 s and 90 s share 400 buckets as 100 and 300. If no time is covered, as
        // with a single reading, the pieces share equally. A lone reading among longer pieces has
        // share 0, and the max below still gives it one bucket.
        const double share = drawn && totalSpan > 0.0 ? span(segment) / totalSpan : 1.0 / std::max<std::size_t>(segments, 1);
        const int pieceBuckets = std::max(1, static_cast<int>(std::lround(buckets * share)));
        for (std::size_t i = 0; i < SERIES.size(); ++i) {
            QLineSeries& series = *m_series[segment][i];
            // With no readings yet, the first piece exists for the legend's sake and is simply
            // given an empty list.
            series.replace(drawn ? DecimateMinMax(m_samples[i], begin(segment), end(segment), pieceBuckets)
                                 : QList<QPointF>());
            // A reading alone between two gaps is a point, not a line.
            series.setPointsVisible(drawn && end(segment) - begin(segment) == 1);
        }
    }
    m_drawnSegments = static_cast<int>(segments);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Without readings the axis shows the last minute, so the empty chart still has sensible
    // times.
    const TimeScale scale = count == 0 ? ScaleFor(now - MINUTE_MS, now)
                                       : ScaleFor(static_cast<qint64>(m_samples[INPUT].front().x()),
                                                  static_cast<qint64>(m_samples[INPUT].back().x()));
    m_timeAxis->setFormat(scale.format);
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(scale.firstMs), QDateTime::fromMSecsSinceEpoch(scale.lastMs));
    // The mains voltages keep to the top of the plot, the battery's to the
    // middle, the load to the bottom.
    const double voltHigh = std::max(std::abs(m_ranges[INPUT].high), std::abs(m_ranges[OUTPUT].high));
    FitAxis(*m_voltAxis, {INPUT, OUTPUT}, MAINS_BAND, std::max(voltHigh * VOLT_LEAST_SPAN, VOLT_LEAST_SPAN_ABSOLUTE));
    FitAxis(*m_batteryAxis, {BATTERY}, BATTERY_BAND,
            std::max(std::abs(m_ranges[BATTERY].high) * BATTERY_LEAST_SPAN, BATTERY_LEAST_SPAN_ABSOLUTE));
    FitAxis(*m_loadAxis, {LOAD}, LOAD_BAND, std::max(std::abs(m_ranges[LOAD].high) * LOAD_LEAST_SPAN, LOAD_LEAST_SPAN_ABSOLUTE));
}

// The axis is set so that what its series reached fills `band` of the
// plot's height; values that stay put get `leastSpan` around them. An axis
// of values that never go below 0 does not either.
void CycleChart::FitAxis(QValueAxis& axis, std::initializer_list<int> series, Band band, double leastSpan) const {
    Range range;
    for (const int i : series) {
        if (!m_ranges[static_cast<std::size_t>(i)].empty) {
            range.Add(m_ranges[static_cast<std::size_t>(i)].low);
            range.Add(m_ranges[static_cast<std::size_t>(i)].high);
        }
    }
    // Before the first reading the axis gets a harmless 0 to 1; a range of no height would make
    // HeightOf divide by zero.
    if (range.empty) {
        SetAxisRange(axis, 0.0, 1.0);
        return;
    }
    double low = range.low;
    double high = range.high;
    if (high - low < leastSpan) {
        const double middle = (low + high) / 2.0;
        low = middle - leastSpan / 2.0;
        high = middle + leastSpan / 2.0;
    }
    // The value span of the whole plot, from the part the band takes. For a steady 27 V battery
    // the span is 1.35 V, from 26.325 to 27.675; over a band of 0.22 that is 6.14 V per plot, so
    // the axis runs from about 23.87 to 30.01.
    const double perPlot = (high - low) / (band.top - band.bottom);
    double axisLow = low - band.bottom * perPlot;
    // The test is on the readings, not on the widened `low`, which can fall below 0 by itself: a
    // steady load of 0 % is widened to -2.5. Cut off at 0, the axis then shows such values lower
    // than their band.
    if (range.low >= 0.0) {
        axisLow = std::max(0.0, axisLow);
    }
    SetAxisRange(axis, axisLow, high + (1.0 - band.top) * perPlot);
}

int CycleChart::DrawnPoints() const {
    int most = 0;
    for (std::size_t i = 0; i < SERIES.size(); ++i) {
        int points = 0;
        for (const auto& piece : m_series) {
            points += static_cast<int>(piece[i]->count());
        }
        most = std::max(most, points);
    }
    return most;
}

int CycleChart::DrawnSegments() const { return m_drawnSegments; }

double CycleChart::LastValue(int series) const {
    const auto& samples = m_samples.at(static_cast<std::size_t>(series));
    return samples.empty() ? 0.0 : samples.back().y();
}

// The reverse of FitAxis, using the ranges the last Redraw set: 27 V on an axis from 23.87 to
// 30.01 lies at about 0.51, the middle of the battery band. The series number is not checked here,
// while LastValue throws on a bad one.
double CycleChart::HeightOf(int series, double value) const {
    const QValueAxis* axes[] = {m_voltAxis, m_voltAxis, m_loadAxis, m_batteryAxis};
    const QValueAxis& axis = *axes[static_cast<std::size_t>(series)];
    return (value - axis.min()) / (axis.max() - axis.min());
}

void CycleChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Redraw();
    emit shownChanged(true);
}

void CycleChart::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Readings go on being stored while hidden, and ScheduleRedraw leaves the timer alone until
    // the window is visible again; showEvent then catches up.
    m_redrawTimer.stop();
    emit shownChanged(false);
}

bool CycleChart::SaveTo(const QString& path) {
    // The timer may still be waiting, or the window hidden, so the newest readings are drawn
    // before the picture is taken.
    Redraw();
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(m_view->size());
        svg.setViewBox(m_view->rect());
        svg.setTitle(windowTitle());
        // Declared after the generator, so it is destroyed first, as a painter must not outlive
        // what it paints on. begin fails when the file cannot be opened.
        QPainter painter;
        if (!painter.begin(&svg)) {
            return false;
        }
        m_view->render(&painter);
        return painter.end();
    }
    // The format is named, so a path with some other suffix is still written as PNG.
    return m_view->grab().save(path, "PNG");
}

// The unit of the newest readings (or the one open), as a file name may carry it.
QString CycleChart::ProposedFileName() const {
    const std::optional<UnitIdentity> unit = !m_readUnits.empty() ? std::optional(m_readUnits.back()) : m_unit;
    QString name = QLatin1String(CHART_FILE_PREFIX);
    if (unit) {
        QString part = ToQString(unit->model);
        part += unit->serial.empty() ? QString() : QStringLiteral("-SN") + ToQString(unit->serial);
        // A run of other characters becomes one underscore, and underscores at the ends are
        // dropped: "TR 3000/A" becomes "TR_3000_A". This also removes slashes, which would
        // otherwise point into another folder.
        part.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]+")), QStringLiteral("_"));
        part.remove(QRegularExpression(QStringLiteral("^_+|_+$")));
        if (!part.isEmpty()) {
            name += part + QLatin1Char('-');
        }
    }
    return name + QDateTime::currentDateTime().toString(QLatin1String(CHART_FILE_TIME)) + QStringLiteral(".png");
}

void CycleChart::SaveWithDialog() {
    QFileDialog dialog(this, QStringLiteral("Save Chart"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // The default suffix is added to a name typed without one, so it has to follow the chosen
    // filter. The dialog is also the connection's context, so the captured reference cannot be
    // used after it is gone.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter.contains(QLatin1String("svg")) ? QStringLiteral("svg") : QStringLiteral("png"));
    });
    const QString folder = m_folders != nullptr ? m_folders->Folder(FileFolders::Kind::Chart)
                                                : FileFolders::DefaultFolder(FileFolders::Kind::Chart);
    dialog.setDirectory(folder);
    dialog.selectFile(QDir(folder).filePath(ProposedFileName()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    // The folder is remembered before the saving is tried, so it is proposed next time even if
    // this attempt fails.
    if (m_folders != nullptr) {
        m_folders->Remember(FileFolders::Kind::Chart, path);
    }
    if (!SaveTo(path)) {
        WarnInPlainText(this, QStringLiteral("The chart could not be saved to %1.").arg(path));
    }
}
