// The chart of the Q1 readings: what it keeps and what it draws, where its
// line breaks, how steady values stay apart, its time axis, shown and hidden
// from the window, titled with its units, saved as PNG and SVG.
#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QImage>
#include <QPushButton>
#include <cmath>
#include <deque>
#include <memory>

#include "DialogAnswerer.h"
#include "ServiceWindowFixture.h"
#include "protocol/Q1Status.h"
#include "qt/ChartDecimation.h"
#include "dialog/ExchangeReport.h"
#include "qt/CycleChart.h"
#include "qt/DialogWindow.h"
#include "qt/StatusStrip.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

Event Reading(double input, int load, std::chrono::system_clock::time_point time, double output = 229.0) {
    char reply[64];
    std::snprintf(reply, sizeof reply, "(%05.1f 140.0 %05.1f %03d 50.0 2.27 25.0 00001001\r", input, output, load);
    Event event = ExchangeOf("Q1", true, reply);
    event.wallTime = time;
    return event;
}

TEST(ChartDecimationTest, KeepsEveryPeakWithinTwicePerBucket) {
    std::deque<QPointF> points;
    for (int i = 0; i < 100000; ++i) {
        points.emplace_back(i, std::sin(i / 50.0));
    }
    points[77777].setY(9.0);
    points[12345].setY(-9.0);
    const QList<QPointF> drawn = DecimateMinMax(points, 500);
    EXPECT_LE(drawn.size(), 1002);
    EXPECT_TRUE(drawn.contains(points[77777]));
    EXPECT_TRUE(drawn.contains(points[12345]));
    EXPECT_EQ(drawn.constFirst(), points.front());
    EXPECT_EQ(drawn.constLast(), points.back());
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    // Few points are drawn as they are.
    const std::deque<QPointF> few(points.begin(), points.begin() + 10);
    EXPECT_EQ(DecimateMinMax(few, 500), QList<QPointF>(few.begin(), few.end()));
    EXPECT_TRUE(DecimateMinMax({}, 500).isEmpty());
}

TEST(CycleChartTest, KeepsEveryQ1ReadingAndDrawsWhatTheWidthShows) {
    CycleChart chart;
    const auto start = std::chrono::system_clock::now();
    chart.Take(ExchangeOf("FWV", true, "(FWV 04.00.07\r"));
    chart.Take(ExchangeOf("Q1", true, "(230.0 23\r"));
    EXPECT_EQ(chart.SampleCount(), 0);
    // Ten hours at one reading a second.
    constexpr int HOURS_OF_READINGS = 36000;
    for (int i = 0; i < HOURS_OF_READINGS; ++i) {
        chart.Take(Reading(220.0 + i % 20, i % 100, start + std::chrono::seconds(i)));
    }
    chart.show();
    EXPECT_EQ(chart.SampleCount(), HOURS_OF_READINGS);
    EXPECT_GT(chart.DrawnPoints(), 100);
    EXPECT_LE(chart.DrawnPoints(), 2 * std::max(100, chart.width()) + 2);
    EXPECT_DOUBLE_EQ(chart.LastValue(0), 239.0);
    EXPECT_DOUBLE_EQ(chart.LastValue(1), 229.0);
    EXPECT_DOUBLE_EQ(chart.LastValue(2), 99.0);
    EXPECT_DOUBLE_EQ(chart.LastValue(3), 2.27);
}

// The line breaks after a pause of several times the usual time between
// readings, and where it is asked to (a device closed, another opened);
// every value keeps one entry in the legend however many pieces it has.
TEST(CycleChartTest, BreaksAfterAPauseAndWhereAskedWithOneLegendEntryAValue) {
    CycleChart chart;
    chart.show();
    const auto start = std::chrono::system_clock::now() - std::chrono::hours(1);
    int second = 0;
    const auto readings = [&](int count, int step) {
        for (int i = 0; i < count; ++i, second += step) {
            chart.Take(Reading(230.0, 30, start + std::chrono::seconds(second)));
        }
    };
    readings(10, 1);
    // A reading a little late is no gap; one after a minute is.
    second += 1;
    readings(5, 1);
    EXPECT_EQ(chart.SegmentCount(), 1);
    second += 60;
    readings(5, 1);
    EXPECT_EQ(chart.SegmentCount(), 2);
    chart.BreakSeries();
    chart.BreakSeries();
    readings(1, 1);
    EXPECT_EQ(chart.SegmentCount(), 3);
    chart.Redraw();
    EXPECT_EQ(chart.DrawnSegments(), 3);
    EXPECT_EQ(chart.DrawnPoints(), chart.SampleCount());

    QChart& plot = *chart.findChild<QChartView*>()->chart();
    // The legend lays its entries out on the next turn of the event loop.
    QCoreApplication::processEvents();
    int entries = 0;
    for (QLegendMarker* marker : plot.legend()->markers()) {
        entries += marker->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(entries, CycleChart::SERIES_COUNT);
    EXPECT_TRUE(plot.legend()->isVisible());
    EXPECT_EQ(qobject_cast<QDateTimeAxis*>(plot.axes(Qt::Horizontal).value(0))->format(), QStringLiteral("HH:mm:ss"));
}

// A flaky unit makes a gap after every other reading: the pieces drawn stay
// few.
TEST(CycleChartTest, ManyGapsDrawFewPieces) {
    CycleChart chart;
    const auto start = std::chrono::system_clock::now() - std::chrono::hours(10);
    int second = 0;
    for (int i = 0; i < 400; ++i) {
        if (i == 200) {
            chart.BreakSeries();
        }
        chart.Take(Reading(230.0, 30, start + std::chrono::seconds(second)));
        chart.Take(Reading(230.0, 30, start + std::chrono::seconds(second + 1)));
        second += 10 + i % 7;
    }
    chart.show();
    chart.Redraw();
    EXPECT_GT(chart.SegmentCount(), static_cast<int>(CycleChart::MOST_SEGMENTS));
    EXPECT_EQ(chart.DrawnSegments(), static_cast<int>(CycleChart::MOST_SEGMENTS));
    EXPECT_LE(chart.DrawnPoints(), chart.SampleCount());
}

// With steady values no line hides another: the mains voltages keep to
// the upper part of the plot, the battery's to the lower part, and equal
// input and output show as a wide line under a thin one.
TEST(CycleChartTest, SteadyValuesStayApart) {
    CycleChart chart;
    const auto start = std::chrono::system_clock::now();
    for (int i = 0; i < 20; ++i) {
        chart.Take(Reading(230.0, 21, start + std::chrono::seconds(i), 230.0));
    }
    chart.show();
    chart.Redraw();
    // From the top: mains, battery, load, each well clear of the next and
    // of the plot's edges.
    const std::vector<double> heights = {1.0, chart.HeightOf(0, 230.0), chart.HeightOf(3, 2.27),
                                         chart.HeightOf(2, 21.0), 0.0};
    for (std::size_t i = 1; i < heights.size(); ++i) {
        EXPECT_GT(heights[i - 1] - heights[i], 0.1) << i;
    }
    QChart& plot = *chart.findChild<QChartView*>()->chart();
    const auto input = qobject_cast<QLineSeries*>(plot.series().value(0));
    const auto output = qobject_cast<QLineSeries*>(plot.series().value(1));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_GT(input->pen().widthF(), 2 * output->pen().widthF());
    EXPECT_LT(input->pen().color().alpha(), 255);
}

// Whatever the readings span, the time axis is labelled on round times,
// each label another, from before the first reading to after the last.
TEST(CycleChartTest, TimeLabelsAreRoundAndEachAnother) {
    const qint64 start = QDateTime(QDate(2026, 12, 16), QTime(9, 51, 12, 525)).toMSecsSinceEpoch();
    const std::vector<std::pair<qint64, const char*>> spans = {
        {0, "HH:mm:ss"}, {3'000, "HH:mm:ss"}, {90'000, "HH:mm:ss"}, {2 * 3'600'000, "HH:mm"},
        {3 * 86'400'000LL, "d MMM HH:mm"}, {100 * 86'400'000LL, "d MMM HH:mm"}};
    for (const auto& [span, format] : spans) {
        SCOPED_TRACE(span);
        const CycleChart::TimeScale scale = CycleChart::ScaleFor(start, start + span);
        EXPECT_LE(scale.firstMs, start);
        EXPECT_GE(scale.lastMs, start + span);
        EXPECT_EQ(scale.format, QLatin1String(format));
        QStringList labels;
        for (int i = 0; i < CycleChart::TIME_TICKS; ++i) {
            const qint64 at = scale.firstMs + (scale.lastMs - scale.firstMs) * i / (CycleChart::TIME_TICKS - 1);
            EXPECT_EQ(at % 1000, 0) << at;  // on a whole second at least
            labels.append(QDateTime::fromMSecsSinceEpoch(at).toString(scale.format));
        }
        EXPECT_EQ(labels.removeDuplicates(), 0) << labels.join(QLatin1Char(' ')).toStdString();
    }
    // One reading, as the chart shows it.
    CycleChart chart;
    chart.Take(Reading(230.0, 21, std::chrono::system_clock::now()));
    chart.Redraw();
    QStringList shown = chart.TimeLabels();
    EXPECT_EQ(shown.size(), CycleChart::TIME_TICKS);
    EXPECT_EQ(shown.removeDuplicates(), 0) << shown.join(QLatin1Char(' ')).toStdString();
}

TEST(CycleChartTest, SavesAsPngAndSvg) {
    TempDir dir;
    CycleChart chart;
    const auto start = std::chrono::system_clock::now();
    for (int i = 0; i < 50; ++i) {
        chart.Take(Reading(225.0 + i % 7, 30, start + std::chrono::seconds(i)));
    }
    chart.show();
    const QString png = QString::fromStdString((dir.Path() / "chart.png").string());
    ASSERT_TRUE(chart.SaveTo(png));
    EXPECT_FALSE(QImage(png).isNull());
    const QString svg = QString::fromStdString((dir.Path() / "chart.svg").string());
    ASSERT_TRUE(chart.SaveTo(svg));
    const std::string text = ReadFileBytes(dir.Path() / "chart.svg");
    EXPECT_NE(text.find("<svg"), std::string::npos);
    EXPECT_NE(text.find("Input voltage (V)"), std::string::npos);
    EXPECT_FALSE(chart.SaveTo(QString::fromStdString((dir.Path() / "missing" / "chart.png").string())));

    // The button asks where; the suffix picks the format.
    const std::string asked = (dir.Path() / "asked.svg").string();
    const DialogAnswerer answerer(asked);
    chart.SaveButton().click();
    EXPECT_NE(ReadFileBytes(asked).find("<svg"), std::string::npos);
}

TEST(CycleChartTest, ShownAndHiddenFromTheStripTheMenuAndItsCloseBox) {
    TempDir dir;
    ScopedCurrentDir cwd(dir.Path());
    DialogWindow window;
    window.Start();
    MainWindow& main = window.Window();
    main.SetServiceView(true);
    CycleChart& chart = main.Chart();
    EXPECT_FALSE(chart.isVisible());
    main.Strip().ChartButton().click();
    EXPECT_TRUE(chart.isVisible());
    EXPECT_TRUE(main.ChartAction().isChecked());
    chart.close();
    EXPECT_FALSE(main.ChartAction().isChecked());
    EXPECT_FALSE(main.Strip().ChartButton().isChecked());
    main.ChartAction().trigger();
    EXPECT_TRUE(chart.isVisible());
    EXPECT_TRUE(main.Strip().ChartButton().isChecked());
    // Readings reach it through the window.
    main.ShowStatus(Reading(231.0, 40, std::chrono::system_clock::now()));
    EXPECT_EQ(chart.SampleCount(), 1);
    // Without the service view there is no chart.
    main.SetServiceView(false);
    EXPECT_FALSE(chart.isVisible());
    EXPECT_FALSE(main.ChartAction().isVisible());
    main.close();
}

// The window breaks the line when a device closes and when another opens:
// one unit's readings never run into the next one's.
using CycleChartInTheWindowTest = ServiceWindowFixture;

TEST_F(CycleChartInTheWindowTest, ClosingAndOpeningADeviceBreaksTheLine) {
    CycleChart& chart = Window().Chart();
    const auto start = std::chrono::system_clock::now();
    int second = 0;
    const auto readings = [&](double input) {
        for (int i = 0; i < 3; ++i) {
            Window().ShowStatus(Reading(input, 30, start + std::chrono::seconds(second++)));
        }
    };
    Open(1);
    readings(230.0);
    Button(ctl::IDC_CLOSE_DEVICE)->click();
    Open(0);
    readings(120.0);
    EXPECT_EQ(chart.SampleCount(), 6);
    EXPECT_EQ(chart.SegmentCount(), 2);
}

// The title says what was read and from which units, the picture too; Save
// Chart proposes the pictures folder and a name with the unit and the time,
// then the folder it was last used in.
TEST_F(CycleChartInTheWindowTest, TitledWithItsUnitsAndSavedUnderTheNewestOnesName) {
    const TempDir home;
    const ScopedEnv homeEnv("HOME", home.Path().string());
    std::filesystem::create_directory(home.Path() / "Pictures");
    CycleChart& chart = Window().Chart();
    EXPECT_EQ(chart.windowTitle(), QStringLiteral("Q1 readings \u2014 Brevantolemory"));
    Open(1);
    const QString serial = Window().UnitText();
    EXPECT_EQ(chart.windowTitle(), QStringLiteral("Q1 readings of ") + serial + QStringLiteral(" \u2014 Brevantolemory"));
    Window().ShowStatus(Reading(230.0, 30, std::chrono::system_clock::now()));
    Button(ctl::IDC_CLOSE_DEVICE)->click();
    Open(0);
    const QString hid = Window().UnitText();
    Window().ShowStatus(Reading(231.0, 30, std::chrono::system_clock::now()));
    const QString title = QStringLiteral("Q1 readings of ") + serial + QStringLiteral(", then ") + hid;
    EXPECT_EQ(chart.windowTitle(), title + QStringLiteral(" \u2014 Brevantolemory"));

    const QRegularExpression named(QStringLiteral("^brevantolemory-chart-TR3000-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.png$"));
    EXPECT_TRUE(named.match(chart.ProposedFileName()).hasMatch()) << chart.ProposedFileName().toStdString();
    const QString picturesFolder = QString::fromStdString((home.Path() / "Pictures").string());
    const TempDir elsewhere;
    std::vector<QString> proposed;
    const ShowWatcher save([&](QWidget* shown) {
        if (auto* dialog = qobject_cast<QFileDialog*>(shown)) {
            proposed.push_back(dialog->selectedFiles().value(0));
            WhenIdle([dialog, to = elsewhere.Path() / ("chart" + std::to_string(proposed.size()) + ".svg")] {
                dialog->selectFile(QString::fromStdString(to.string()));
                static_cast<QDialog*>(dialog)->accept();
            });
        }
    });
    chart.SaveButton().click();
    chart.SaveButton().click();
    ASSERT_EQ(proposed.size(), 2U);
    EXPECT_TRUE(proposed[0].startsWith(picturesFolder + QStringLiteral("/brevantolemory-chart-TR3000-")))
        << proposed[0].toStdString();
    EXPECT_TRUE(proposed[1].startsWith(QString::fromStdString(elsewhere.Path().string()) + QLatin1Char('/')))
        << proposed[1].toStdString();
    // The saved picture names them too.
    EXPECT_NE(ReadFileBytes(elsewhere.Path() / "chart1.svg").find("Q1 readings of TR3000"), std::string::npos);
}

}  // namespace
