// The window can grow: the log takes the room, the controls right of it
// keep their places along the right edge, the dialog's size is the least.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "CycleReadings.h"
#include "qt/CLogListBox.h"
#include "qt/DialogWindow.h"
#include "qt/StatusStrip.h"
#include "qt/UpdateStatus.h"
#include "support/TempDir.h"

namespace {

class WindowGrowthTest : public testing::Test {
protected:
    WindowGrowthTest() { m_window.Start(); }
    ~WindowGrowthTest() override { m_window.Window().close(); }

    MainWindow& Window() { return m_window.Window(); }
    QRect Place(int id) { return Window().Control(id)->geometry(); }

    TempDir m_dir;
    ScopedCurrentDir m_cwd{m_dir.Path()};
    DialogWindow m_window;
};

TEST_F(WindowGrowthTest, TheLogTakesTheRoomAndTheRightHandControlsFollowTheEdge) {
    const QSize start = Window().size();
    const QRect log = Place(1005);
    const QRect label = Place(1006);
    const QRect clear = Place(1007);
    const QRect open = Place(1002);
    const QRect ups = Place(1026);
    const QRect percent = Place(1054);
    Window().resize(start + QSize(300, 200));
    EXPECT_EQ(Place(1005), log.adjusted(0, 0, 300, 200));
    EXPECT_EQ(Place(1006), label);
    EXPECT_EQ(Place(1007), clear.translated(300, 0));
    EXPECT_EQ(Place(1002), open.translated(300, 0));
    EXPECT_EQ(Place(1026), ups.translated(300, 0));
    EXPECT_EQ(Place(1054), percent.translated(300, 0));
    // The log's lines follow its new height.
    EXPECT_GT(Window().LogList().viewport()->height(), log.height());

    Window().resize(start - QSize(100, 100));
    EXPECT_EQ(Window().size(), start);
    EXPECT_EQ(Place(1005), log);
    EXPECT_EQ(Place(1002), open);
}

TEST_F(WindowGrowthTest, TheServiceViewAddsTheUpdateLineAndTheStripAlongTheBottom) {
    const QSize start = Window().size();
    const QRect log = Place(1005);
    Window().SetServiceView(true);
    const StatusStrip& strip = Window().Strip();
    const QLabel& line = Window().UpdateLine();
    EXPECT_EQ(Window().minimumSize(), start + QSize(0, line.height() + strip.height()));
    EXPECT_EQ(Window().size(), Window().minimumSize());
    EXPECT_EQ(Place(1005), log);
    EXPECT_EQ(line.geometry().top(), start.height());
    EXPECT_EQ(strip.geometry().top(), line.geometry().bottom() + 1);
    Window().resize(Window().size() + QSize(100, 50));
    EXPECT_EQ(Place(1005), log.adjusted(0, 0, 100, 50));
    EXPECT_EQ(strip.geometry().bottom(), Window().height() - 1);
    EXPECT_EQ(strip.geometry().right(), Window().width() - 1 - strip.geometry().left());
}

// At the window's least width every value of the strip is shown whole,
// whether the "stale" mark is shown or not.
TEST_F(WindowGrowthTest, TheStripShowsEveryValueWholeStaleOrNot) {
    Window().SetServiceView(true);
    Window().show();
    ShowPastReadings(Window(), 1);
    for (const bool answered : {true, false}) {
        if (!answered) {
            Window().ShowStatus(ExchangeEvent{"Q1", false, "", nullptr, {}});
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(Window().Strip().IsStale(), !answered);
        for (const QLabel* label : Window().Strip().findChildren<QLabel*>()) {
            if (label->isVisible()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }
    }
}

}  // namespace
