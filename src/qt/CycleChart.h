#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "base/Event.h"
#include "base/UnitIdentity.h"

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
class QDateTimeAxis;
class QPushButton;
class FileFolders;

// The chart of the Q1 readings (the cycle's, the battery test's, typed ones),
// a window of its own beside the dialog, titled with the units they came
// from: input and output voltage, load and battery voltage of every reading
// over time, against the time of day on round, distinct times. Each kind of value has its axis, and the axes
// keep them apart: the mains voltages at the top, the battery's in the
// middle, the load at the bottom, so that steady values never hide each
// other (input and output, when equal, show as a wide faded line under a
// thin one).
//
// The line breaks where no reading came: after a pause of several times the
// usual time between readings, and wherever BreakSeries() was called (a
// device closed or another opened). Every reading is kept; what is drawn is
// thinned to what the plot's width can show, and redrawn at most a few times
// a second while the chart is on screen, so hours of readings stay fluid.
class CycleChart : public QWidget {
    Q_OBJECT

public:
    static constexpr int SERIES_COUNT = 4;
    // Pieces of line drawn at most; beyond that the shortest pauses are
    // drawn joined.
    static constexpr std::size_t MOST_SEGMENTS = 32;

    explicit CycleChart(QWidget* parent = nullptr);

    // A Status event of the dialog; only decoded Q1 readings count.
    void Take(const Event& event);
    // The next reading starts a new piece of line, with a gap before it.
    void BreakSeries();
    // The unit the readings that follow come from (nothing: none is open).
    void SetUnit(const std::optional<UnitIdentity>& unit);
    // Where Save Chart proposes to save (else the pictures folder).
    void SetFolders(FileFolders& folders) { m_folders = &folders; }
    // Shows it on the screen of `main`, beside it where there is room.
    void ShowBeside(const QWidget& main);
    // What Save Chart proposes: "brevantolemory-chart-TR3000-SN0421-2026-12-16_07-06-39.png".
    QString ProposedFileName() const;
    // The time axis: its range and its labels' format.
    struct TimeScale {
        qint64 firstMs;
        qint64 lastMs;
        QString format;
    };
    static constexpr int TIME_TICKS = 5;
    // Round times from before `firstMs` to after `lastMs`, TIME_TICKS of them,
    // each label another.
    static TimeScale ScaleFor(qint64 firstMs, qint64 lastMs);
    // The labels the time axis shows now.
    QStringList TimeLabels() const;

    int SampleCount() const { return static_cast<int>(m_samples[0].size()); }
    // The pieces of line the readings make now.
    int SegmentCount() const;
    // The points drawn now, of the value drawn with the most.
    int DrawnPoints() const;
    // The pieces of line drawn now for a value (after Redraw()).
    int DrawnSegments() const;
    // The newest value of a series: 0 input voltage, 1 output voltage,
    // 2 load, 3 battery voltage.
    double LastValue(int series) const;
    // Where a value's line lies, as a part of the plot's height from its
    // bottom (0) to its top (1), for a value on that series' axis.
    double HeightOf(int series, double value) const;

    // PNG or SVG, by the file's suffix (PNG unless it is .svg). False when
    // the file could not be written.
    bool SaveTo(const QString& path);
    // Asks where, then saves; a failure is told in a box.
    void SaveWithDialog();
    QPushButton& SaveButton() const { return *m_saveButton; }

    // Draws what is kept now (otherwise done by the redraw timer).
    void Redraw();

signals:
    void shownChanged(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Range {
        double low = 0;
        double high = 0;
        bool empty = true;
        void Add(double value);
    };
    // Where a new piece of line starts, and why.
    struct Break {
        std::size_t index;
        bool asked;  // BreakSeries(); else a pause
        std::chrono::milliseconds pause;
    };
    // The part of the plot's height an axis keeps its values in.
    struct Band {
        double bottom;
        double top;
    };
    static const Band MAINS_BAND;
    static const Band BATTERY_BAND;
    static const Band LOAD_BAND;

    void ScheduleRedraw();
    // The breaks drawn: those asked for first, then the longest pauses.
    std::vector<std::size_t> DrawnBreaks() const;
    void EnsureSegmentSeries(std::size_t segments);
    void FitAxis(QValueAxis& axis, std::initializer_list<int> series, Band band, double leastSpan) const;
    void UpdateTitle();

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QPushButton* m_saveButton = nullptr;
    // One line series per piece of line and value; the first piece's are
    // the ones the legend shows.
    std::vector<std::array<QLineSeries*, SERIES_COUNT>> m_series;
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_voltAxis = nullptr;
    QValueAxis* m_loadAxis = nullptr;
    QValueAxis* m_batteryAxis = nullptr;
    // Kept in chunks: hours of readings never move as they grow.
    std::array<std::deque<QPointF>, SERIES_COUNT> m_samples;
    std::array<Range, SERIES_COUNT> m_ranges;
    std::vector<Break> m_breaks;
    bool m_breakAsked = false;
    // The usual time between two readings of one piece of line.
    std::chrono::milliseconds m_usualInterval{0};
    int m_drawnSegments = 0;
    QTimer m_redrawTimer;
    std::optional<UnitIdentity> m_unit;
    // The units whose readings it holds, in the order they came.
    std::vector<UnitIdentity> m_readUnits;
    FileFolders* m_folders = nullptr;
};
