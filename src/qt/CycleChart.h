#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <deque>

#include "base/Event.h"

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
class QDateTimeAxis;
class QPushButton;

// The chart of the cycle, a window of its own beside the dialog: input and
// output voltage, load and battery voltage of every Q1 reading over time.
// Every reading is kept; what is drawn is thinned to what the plot's width
// can show, and redrawn at most a few times a second while the chart is on
// screen, so hours of readings stay fluid.
class CycleChart : public QWidget {
    Q_OBJECT

public:
    static constexpr int SERIES_COUNT = 4;

    explicit CycleChart(QWidget* parent = nullptr);

    // A Status event of the dialog; only decoded Q1 readings count.
    void Take(const Event& event);

    int SampleCount() const { return static_cast<int>(m_samples[0].size()); }
    // The points drawn now, of the series drawn with the most.
    int DrawnPoints() const;
    // The newest value of a series: 0 input voltage, 1 output voltage,
    // 2 load, 3 battery voltage.
    double LastValue(int series) const;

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

    void ScheduleRedraw();
    void FitAxis(QValueAxis& axis, std::initializer_list<int> series, double floor) const;

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QPushButton* m_saveButton = nullptr;
    std::array<QLineSeries*, SERIES_COUNT> m_series{};
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_voltAxis = nullptr;
    QValueAxis* m_loadAxis = nullptr;
    QValueAxis* m_batteryAxis = nullptr;
    // Kept in chunks: hours of readings never move as they grow.
    std::array<std::deque<QPointF>, SERIES_COUNT> m_samples;
    std::array<Range, SERIES_COUNT> m_ranges;
    QTimer m_redrawTimer;
};
