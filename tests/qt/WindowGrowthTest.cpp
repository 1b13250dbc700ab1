// The window can grow: the log takes the room, the controls right of it
// keep their places along the right edge, the dialog's size is the least.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include "CycleReadings.h"
#include "qt/CLogListBox.h"
#include "qt/DialogWindow.h"
#include "qt/FittedLabel.h"
#include "qt/StatusStrip.h"
#include "qt/UpdateStatus.h"
#include "support/TempDir.h"

namespace {

// Members are destroyed in reverse order, so the window goes first, then the current directory is
// restored, and the temporary directory is removed last.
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
    // Only the log takes both the 300 and the 200. The controls on its right move by 300 across
    // and keep their size and height in the window, and the label 1006 stays put.
    EXPECT_EQ(Place(1005), log.adjusted(0, 0, 300, 200));
    EXPECT_EQ(Place(1006), label);
    EXPECT_EQ(Place(1007), clear.translated(300, 0));
    EXPECT_EQ(Place(1002), open.translated(300, 0));
    EXPECT_EQ(Place(1026), ups.translated(300, 0));
    EXPECT_EQ(Place(1054), percent.translated(300, 0));
    // The log's lines follow its new height.
    EXPECT_GT(Window().LogList().viewport()->height(), log.height());

    // The request is below the minimum, so the window stops at its starting size and the controls
    // must return exactly to their first places.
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
    // The two rows are added below the dialog, so the least height grows by both and the log gives
    // up nothing.
    EXPECT_EQ(Window().minimumSize(), start + QSize(0, line.height() + strip.height()));
    EXPECT_EQ(Window().size(), Window().minimumSize());
    EXPECT_EQ(Place(1005), log);
    EXPECT_EQ(line.geometry().top(), start.height());
    // QRect::bottom() is the last row inside the rectangle (top + height - 1), so the strip begins
    // one further down. The same offset explains the - 1 in the checks below.
    EXPECT_EQ(strip.geometry().top(), line.geometry().bottom() + 1);
    Window().resize(Window().size() + QSize(100, 50));
    EXPECT_EQ(Place(1005), log.adjusted(0, 0, 100, 50));
    EXPECT_EQ(strip.geometry().bottom(), Window().height() - 1);
    // The strip's right margin must equal its left one after the window has grown.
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

// At the window's least size every caption is whole ("Stop Battery Test"
// too), and the update line and the battery test's verdict show what they
// say at a bench: a long unit name, the frames, the time left, the reason.
TEST_F(WindowGrowthTest, AtTheLeastSizeNothingIsCutOff) {
    Window().SetServiceView(true);
    Window().show();
    EXPECT_EQ(Window().size(), Window().minimumSize());
    Window().ControlAs<QAbstractButton>(1061)->setText(QStringLiteral("Stop Battery Test"));
    const QString unit = QStringLiteral("TR3000 (simulated, HID) \u2014 /tmp/tmp.WogR1ceOqI/hidraw/dev/hidraw0 \u2014 SN 0421");
    const std::vector<std::pair<FittedLabel*, QString>> said = {
        {&Window().UpdateLine(), QStringLiteral("UPS firmware update of ") + unit +
                                     QStringLiteral(": 5 %, 198 of 3976 frames sent, 0:07 elapsed, about 2:10 left")},
        {&Window().UpdateLine(), QStringLiteral("UPS firmware update of ") + unit +
                                     QStringLiteral(" failed at 15:49:29 after 0:07, 198 of 3976 frames sent: frame 199 "
                                                    "at 0xF9E0: the device went away")},
        {const_cast<FittedLabel*>(&Window().Strip().VerdictLine()),
         QStringLiteral("Battery test failed at 15:49:29: the battery voltage fell below 21.00 V; the load dropped")},
    };
    for (const auto& [label, text] : said) {
        label->ShowText(text);
        EXPECT_FALSE(label->Elided()) << text.toStdString();
        EXPECT_EQ(label->ShownLines().join(QLatin1Char(' ')), text);
        EXPECT_TRUE(label->toolTip().isEmpty());
    }
    for (const QAbstractButton* button : Window().findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width())
                << button->text().toStdString();
        }
    }
    for (const QLabel* label : Window().findChildren<QLabel*>()) {
        if (label->isVisible() && qobject_cast<const FittedLabel*>(label) == nullptr) {
            EXPECT_LE(label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().width(),
                      label->wordWrap() ? label->height() : label->width())
                << label->text().toStdString();
        }
    }
}

// More than its lines hold: the last line ends in an ellipsis within the
// label, and the whole text is in the tool tip; once it fits again, no tip.
TEST(FittedLabelTest, ElidesTheLastLineAndTellsTheWholeTextInItsToolTip) {
    FittedLabel label(2);
    label.show();
    label.resize(200, label.sizeHint().height());
    const QString whole = QStringLiteral("frame 199 at 0xF9E0: ") + QString(60, QLatin1Char('w')) +
                          QStringLiteral(" the device went away, and then some more words that do not fit");
    label.ShowText(whole);
    ASSERT_EQ(label.ShownLines().size(), 2);
    EXPECT_TRUE(label.Elided());
    EXPECT_TRUE(label.ShownLines().back().endsWith(QChar(0x2026))) << label.ShownLines().back().toStdString();
    for (const QString& line : label.ShownLines()) {
        EXPECT_LE(label.fontMetrics().horizontalAdvance(line), label.contentsRect().width()) << line.toStdString();
    }
    EXPECT_EQ(label.toolTip(), whole);
    EXPECT_EQ(label.text(), whole);
    label.resize(label.fontMetrics().horizontalAdvance(whole) + 10, label.height());
    EXPECT_FALSE(label.Elided());
    EXPECT_TRUE(label.toolTip().isEmpty());
    EXPECT_EQ(label.ShownLines(), QStringList{whole});
}

}  // namespace
