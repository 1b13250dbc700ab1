// The chart of the cycle: what it keeps and what it draws, shown and hidden
// from the window, saved as PNG and SVG.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <cmath>
#include <deque>
#include <memory>

#include "DialogAnswerer.h"
#include "protocol/Q1Status.h"
#include "qt/ChartDecimation.h"
#include "qt/CycleChart.h"
#include "qt/DialogWindow.h"
#include "qt/StatusStrip.h"
#include "support/TempDir.h"

namespace {

Event Reading(double input, int load, std::chrono::system_clock::time_point time) {
    char reply[64];
    std::snprintf(reply, sizeof reply, "(%05.1f 140.0 229.0 %03d 50.0 2.27 25.0 00001001\r", input, load);
    std::string problem;
    Event event = Event::Status("Q1", true, reply, DecodeQ1(reply, problem)->Variables(), "");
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
    chart.Take(Event::Status("FWV", true, "(FWV 04.00.07\r", {}, ""));
    chart.Take(Event::Status("Q1", true, "(230.0 23\r", {}, "broken"));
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

}  // namespace
