// The chart opens on the screen that holds the window, beside it where there
// is room, else over it, and never past the screen's edges: its frame
// against the screens' geometry.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "NamedCases.h"
#include "qt/ChartPlacement.h"
#include "qt/CycleChart.h"
#include "qt/DialogWindow.h"
#include "qt/StatusStrip.h"
#include "support/TempDir.h"

namespace {

using named_cases::PrintTo;

QScreen* Screen(const char* name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == QLatin1String(name)) {
            return screen;
        }
    }
    return nullptr;
}

struct PlaceCase {
    const char* name;
    const char* screen;
    int windowLeft;  // from the screen's left edge
    enum Side { Right, Left, Over } side;
};

class ChartPlacementTest : public testing::TestWithParam<PlaceCase> {
protected:
    ChartPlacementTest() { m_window.Start(); }
    ~ChartPlacementTest() override { m_window.Window().close(); }

    TempDir m_dir;
    ScopedCurrentDir m_cwd{m_dir.Path()};
    DialogWindow m_window;
};

TEST_P(ChartPlacementTest, OpensOnTheWindowsScreenBesideItWhereThereIsRoom) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    QScreen* screen = Screen(GetParam().screen);
    ASSERT_NE(screen, nullptr);
    MainWindow& main = m_window.Window();
    main.SetServiceView(true);
    main.move(screen->geometry().left() + GetParam().windowLeft, screen->geometry().top() + 40);
    QCoreApplication::processEvents();
    ASSERT_EQ(main.screen(), screen);

    main.Strip().ChartButton().click();
    CycleChart& chart = main.Chart();
    ASSERT_TRUE(chart.isVisible());
    QCoreApplication::processEvents();
    const QRect frame = chart.frameGeometry();
    const QRect window = main.frameGeometry();
    EXPECT_EQ(chart.screen(), screen);
    EXPECT_TRUE(screen->availableGeometry().contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_EQ(frame.top(), window.top());
    switch (GetParam().side) {
    case PlaceCase::Right: EXPECT_EQ(frame.left(), window.right() + 1); break;
    case PlaceCase::Left: EXPECT_EQ(frame.right(), window.left() - 1); break;
    case PlaceCase::Over: EXPECT_TRUE(frame.intersects(window)); break;
    }
    EXPECT_GE(chart.width(), 480);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ChartPlacementTest,
    testing::Values(PlaceCase{"RightOfTheWindowOnTheRightScreen", "right", 20, PlaceCase::Right},
                    PlaceCase{"LeftOfTheWindowAtTheRightScreensEdge", "right", 1920 - 800, PlaceCase::Left},
                    // The room right of it, on the left screen, takes the chart narrowed.
                    PlaceCase{"NarrowedRightOfTheWindowOnTheLeftScreen", "left", 0, PlaceCase::Right},
                    PlaceCase{"OverTheWindowWithoutRoomOnEitherSide", "left", 250, PlaceCase::Over}),
    named_cases::ByName());

// The placement alone: the chart's frame around its client area, taller
// than the screen and it is cut to the screen.
TEST(ChartPlacementAlone, KeepsTheFrameOnTheScreen) {
    const QMargins frame(2, 20, 2, 2);
    const ChartPlacement placement(QRect(100, 900, 800, 600), QRect(0, 0, 1920, 1080), frame);
    const QRect client = placement.Place(QSize(720, 2000), QSize(480, 320));
    EXPECT_EQ(client.marginsAdded(frame), QRect(900, 0, 724, 1080));
}

}  // namespace
