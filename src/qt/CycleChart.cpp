#include "qt/CycleChart.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <charconv>
#include <chrono>

#include "dialog/AppText.h"
#include "qt/ChartDecimation.h"

namespace {

constexpr std::chrono::milliseconds REDRAW_INTERVAL{250};
constexpr int FEWEST_BUCKETS = 100;
// A low and a high point every two pixels look the same as one every pixel
// and cost half the drawing.
constexpr int PIXELS_PER_BUCKET = 2;
constexpr QSize INITIAL_SIZE{720, 420};
constexpr double MARGIN = 0.05;
constexpr double LOAD_CEILING = 100.0;

enum SeriesIndex { INPUT, OUTPUT, LOAD, BATTERY };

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

bool NumberOf(const Event::Variables& variables, const char* name, double& value) {
    const auto found = std::find_if(variables.begin(), variables.end(),
                                    [name](const auto& variable) { return variable.first == name; });
    if (found == variables.end()) {
        return false;
    }
    const std::string& text = found->second;
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

QValueAxis* AddValueAxis(QChart& chart, const QString& title, Qt::Alignment side) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    chart.addAxis(axis, side);
    return axis;
}

}  // namespace

void CycleChart::Range::Add(double value) {
    low = empty ? value : std::min(low, value);
    high = empty ? value : std::max(high, value);
    empty = false;
}

CycleChart::CycleChart(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QLatin1String(APP_CAPTION) + QStringLiteral(": chart of the cycle"));
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    m_timeAxis->setTitleText(QStringLiteral("Time"));
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_voltAxis = AddValueAxis(*m_chart, QStringLiteral("Voltage (V)"), Qt::AlignLeft);
    m_loadAxis = AddValueAxis(*m_chart, QStringLiteral("Load (%)"), Qt::AlignRight);
    m_batteryAxis = AddValueAxis(*m_chart, QStringLiteral("Battery (V)"), Qt::AlignRight);
    QValueAxis* axes[] = {m_voltAxis, m_voltAxis, m_loadAxis, m_batteryAxis};
    for (std::size_t i = 0; i < SERIES.size(); ++i) {
        m_series[i] = new QLineSeries;
        m_series[i]->setName(QLatin1String(SERIES[i].name));
        m_chart->addSeries(m_series[i]);
        m_series[i]->attachAxis(m_timeAxis);
        m_series[i]->attachAxis(axes[i]);
    }
    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_saveButton = new QPushButton(QStringLiteral("Save Chart..."), this);
    m_saveButton->setAutoDefault(false);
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

void CycleChart::Take(const Event& event) {
    if (event.kind != Event::Kind::Status || event.command != "Q1" || event.variables.empty()) {
        return;
    }
    std::array<double, SERIES_COUNT> values{};
    for (std::size_t i = 0; i < SERIES.size(); ++i) {
        if (!NumberOf(event.variables, SERIES[i].variable, values[i])) {
            return;
        }
    }
    const auto time = std::chrono::duration_cast<std::chrono::milliseconds>(event.wallTime.time_since_epoch());
    for (std::size_t i = 0; i < SERIES.size(); ++i) {
        m_samples[i].emplace_back(static_cast<double>(time.count()), values[i]);
        m_ranges[i].Add(values[i]);
    }
    ScheduleRedraw();
}

void CycleChart::ScheduleRedraw() {
    if (isVisible() && !m_redrawTimer.isActive()) {
        m_redrawTimer.start();
    }
}

void CycleChart::Redraw() {
    const int buckets =
        std::max(FEWEST_BUCKETS, static_cast<int>(m_chart->plotArea().width()) / PIXELS_PER_BUCKET);
    for (std::size_t i = 0; i < SERIES.size(); ++i) {
        m_series[i]->replace(DecimateMinMax(m_samples[i], buckets));
    }
    const QDateTime now = QDateTime::currentDateTime();
    if (m_samples[INPUT].empty()) {
        m_timeAxis->setRange(now.addSecs(-60), now);
    } else {
        const auto first = static_cast<qint64>(m_samples[INPUT].front().x());
        const auto last = std::max(static_cast<qint64>(m_samples[INPUT].back().x()), first + 1000);
        m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
    }
    FitAxis(*m_voltAxis, {INPUT, OUTPUT}, 0.0);
    FitAxis(*m_batteryAxis, {BATTERY}, 0.0);
    m_loadAxis->setRange(0.0, std::max(LOAD_CEILING, m_ranges[LOAD].empty ? 0.0 : m_ranges[LOAD].high));
}

// The axis spans what its series reached, with a little room either side.
void CycleChart::FitAxis(QValueAxis& axis, std::initializer_list<int> series, double floor) const {
    Range range;
    for (const int i : series) {
        if (!m_ranges[static_cast<std::size_t>(i)].empty) {
            range.Add(m_ranges[static_cast<std::size_t>(i)].low);
            range.Add(m_ranges[static_cast<std::size_t>(i)].high);
        }
    }
    if (range.empty) {
        axis.setRange(0.0, 1.0);
        return;
    }
    const double room = std::max((range.high - range.low) * MARGIN, std::max(range.high * MARGIN, 0.1));
    axis.setRange(std::max(floor, range.low - room), range.high + room);
}

int CycleChart::DrawnPoints() const {
    int most = 0;
    for (const QLineSeries* series : m_series) {
        most = std::max(most, static_cast<int>(series->count()));
    }
    return most;
}

double CycleChart::LastValue(int series) const {
    const auto& samples = m_samples.at(static_cast<std::size_t>(series));
    return samples.empty() ? 0.0 : samples.back().y();
}

void CycleChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Redraw();
    emit shownChanged(true);
}

void CycleChart::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_redrawTimer.stop();
    emit shownChanged(false);
}

bool CycleChart::SaveTo(const QString& path) {
    Redraw();
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(m_view->size());
        svg.setViewBox(m_view->rect());
        svg.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&svg)) {
            return false;
        }
        m_view->render(&painter);
        return painter.end();
    }
    return m_view->grab().save(path, "PNG");
}

void CycleChart::SaveWithDialog() {
    QFileDialog dialog(this, QStringLiteral("Save Chart"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter.contains(QLatin1String("svg")) ? QStringLiteral("svg") : QStringLiteral("png"));
    });
    dialog.selectFile(QStringLiteral("cycle-chart.png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    if (!SaveTo(path)) {
        QMessageBox::warning(this, QLatin1String(APP_CAPTION), QStringLiteral("The chart could not be saved to %1.").arg(path));
    }
}
