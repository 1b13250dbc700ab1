// The log panel: extent and selection rules, control characters, lines that
// repeat folded into one row, and speed with very many lines.
#include <gtest/gtest.h>

#include <time.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <string>

#include "ThreadCpuTimer.h"
#include "qt/CLogListBox.h"

namespace {

// Sanitizer builds run everything a few times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int SLOWDOWN = 3;
#else
constexpr int SLOWDOWN = 1;
#endif

class CLogListBoxTest : public testing::Test {
protected:
    CLogListBoxTest() {
        m_list.resize(300, 400);
        m_list.show();
    }

    int Width(const char* text) const {
        return QFontMetrics(m_list.font()).horizontalAdvance(QString::fromLatin1(text));
    }

    CLogListBox m_list;
};

TEST_F(CLogListBoxTest, ExtentFollowsTheWidestLineAndDropsToZeroOnClear) {
    EXPECT_EQ(m_list.HorizontalExtent(), 0);
    EXPECT_FALSE(m_list.horizontalScrollBar()->isEnabled());
    EXPECT_TRUE(m_list.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(m_list.verticalScrollBar()->isVisible());

    const char* longLine =
        "Send UPS command (237.0 236.0 231.0 010 50.0 2.27 25.0 00001001) and so on and on";
    m_list.AppendLine(longLine);
    EXPECT_EQ(m_list.HorizontalExtent(), Width(longLine) + 3);
    const int viewport = m_list.viewport()->width();
    EXPECT_EQ(m_list.horizontalScrollBar()->maximum(), Width(longLine) + 3 - viewport);
    EXPECT_TRUE(m_list.horizontalScrollBar()->isEnabled());

    m_list.AppendLine("short");
    EXPECT_EQ(m_list.HorizontalExtent(), Width(longLine) + 3);

    m_list.Clear();
    EXPECT_EQ(m_list.HorizontalExtent(), 0);
    EXPECT_EQ(m_list.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(m_list.Count(), 0);
    EXPECT_EQ(m_list.SelectedIndex(), -1);
    m_list.AppendLine("again");
    EXPECT_EQ(m_list.TopIndex(), 0);
    EXPECT_EQ(m_list.HorizontalExtent(), Width("again") + 3);
}

TEST_F(CLogListBoxTest, NewestLineIsSelectedAndShownEvenAfterTheUserChoseAnother) {
    for (int i = 0; i < 200; ++i) {
        m_list.AppendLine("line " + std::to_string(i));
        ASSERT_EQ(m_list.SelectedIndex(), i);
    }
    const int rows = m_list.viewport()->height() / m_list.LineHeight();
    EXPECT_EQ(m_list.TopIndex(), 200 - rows);
    EXPECT_TRUE(m_list.verticalScrollBar()->isEnabled());

    m_list.SelectLine(3);
    EXPECT_EQ(m_list.SelectedIndex(), 3);
    EXPECT_EQ(m_list.TopIndex(), 3);

    m_list.AppendLine("");
    EXPECT_EQ(m_list.Count(), 201);
    EXPECT_EQ(m_list.SelectedIndex(), 200);
    EXPECT_EQ(m_list.Line(200), "");
    EXPECT_EQ(m_list.TopIndex(), 201 - rows);
}

// A log that shows its newest line goes on showing it when the window makes
// it smaller or larger; one scrolled up to an earlier line stays there.
TEST_F(CLogListBoxTest, FollowsTheNewestLineThroughAResizeUnlessScrolledUp) {
    for (int i = 0; i < 200; ++i) {
        m_list.AppendLine("line " + std::to_string(i));
    }
    const auto lastShown = [this] {
        return m_list.TopIndex() + m_list.viewport()->height() / m_list.LineHeight() - 1;
    };
    for (const int height : {150, 600, 90}) {
        m_list.resize(300, height);
        EXPECT_EQ(lastShown(), 199) << height;
    }
    m_list.verticalScrollBar()->setValue(20);
    m_list.resize(300, 400);
    EXPECT_EQ(m_list.TopIndex(), 20);
    m_list.resize(300, 150);
    EXPECT_EQ(m_list.TopIndex(), 20);
}

TEST_F(CLogListBoxTest, ControlCharactersAreKeptButNeitherDrawnNorMeasured) {
    m_list.AppendLine("(230.0 229.0 229.0 013 50.1 2.25 25.0 00001001\r");
    EXPECT_EQ(m_list.Line(0), "(230.0 229.0 229.0 013 50.1 2.25 25.0 00001001\r");
    EXPECT_EQ(m_list.HorizontalExtent(), Width("(230.0 229.0 229.0 013 50.1 2.25 25.0 00001001") + 3);
    EXPECT_EQ(m_list.ExtentOf("a\tb\x7f\x85"), Width("ab") + 3);
    // High Latin-1 letters are text, one byte each.
    EXPECT_EQ(m_list.ExtentOf("\xe9t\xe9"), QFontMetrics(m_list.font()).horizontalAdvance(QStringLiteral("\u00e9t\u00e9")) + 3);
}

// Lines appended without end stay cheap to add, scroll, show and clear.
TEST_F(CLogListBoxTest, StaysQuickWithAMillionLines) {
    constexpr int LINES = 1'000'000;
    constexpr std::chrono::milliseconds BULK_LIMIT{10'000 * SLOWDOWN};
    // Far above what one step takes, far below a step that walks every line
    // (bench/ measures the steps).
    constexpr std::chrono::milliseconds SINGLE_LIMIT{1000 * SLOWDOWN};

    ThreadCpuTimer timer;
    for (int i = 0; i < LINES; ++i) {
        m_list.AppendLine("Q1 -> (229.0 229.0 229.0 012 50.0 2.26 25.0 00001001 #" +
                          std::to_string(i));
    }
    const long long bulk = timer.restart();
    // Whatever the appends left queued runs, and the panel is drawn.
    QCoreApplication::processEvents();
    static_cast<void>(m_list.grab());
    const long long firstPaint = timer.restart();
    m_list.AppendLine("one more line");
    static_cast<void>(m_list.grab());
    const long long append = timer.restart();
    m_list.verticalScrollBar()->setValue(0);
    static_cast<void>(m_list.grab());
    const long long scrollTop = timer.restart();
    EXPECT_EQ(m_list.TopIndex(), 0);
    m_list.Clear();
    static_cast<void>(m_list.grab());
    const long long clear = timer.restart();
    std::printf("[ perf     ] %d appends %lld ms; paint %lld ms; append %lld ms; "
                "scroll to top %lld ms; clear %lld ms\n",
                LINES, bulk, firstPaint, append, scrollTop, clear);

    EXPECT_LT(bulk, BULK_LIMIT.count());
    EXPECT_LT(firstPaint, SINGLE_LIMIT.count());
    EXPECT_LT(append, SINGLE_LIMIT.count());
    EXPECT_LT(scrollTop, SINGLE_LIMIT.count());
    EXPECT_LT(clear, SINGLE_LIMIT.count());
    EXPECT_EQ(m_list.Count(), 0);
}

// A line that repeats the one before it joins that one's row, which counts
// it; a detail never folds into a line of the same text, nor a line into an
// earlier row.
TEST_F(CLogListBoxTest, RepeatedLinesFoldIntoOneRowThatCountsThem) {
    struct Appended {
        const char* text;
        bool detail;
    };
    const std::vector<Appended> appended = {
        {"Send the UPS firmware data OK", false}, {"Send the UPS firmware data OK", false},
        {"Send the UPS firmware data OK", true},  {"Update finished 100 %!", false},
        {"Send the UPS firmware data OK", false}, {"Send the UPS firmware data OK", false},
        {"Send the UPS firmware data OK", false},
    };
    const auto start = std::chrono::system_clock::now();
    for (std::size_t i = 0; i < appended.size(); ++i) {
        m_list.AppendLine(appended[i].text, appended[i].detail, start + std::chrono::seconds(i));
    }
    ASSERT_EQ(m_list.Count(), 4);
    const std::vector<std::int64_t> repeats = {2, 1, 1, 3};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(m_list.Repeats(row), repeats[static_cast<std::size_t>(row)]) << row;
    }
    EXPECT_TRUE(m_list.IsDetail(1));
    EXPECT_EQ(m_list.Line(3), "Send the UPS firmware data OK");
    EXPECT_EQ(m_list.ShownText(3), QStringLiteral("Send the UPS firmware data OK \u00D73"));
    EXPECT_EQ(m_list.SelectedIndex(), 3);
    // The row's count is in the scroll range.
    EXPECT_GE(m_list.HorizontalExtent(), m_list.ExtentOf("Send the UPS firmware data OK \xD7" "3"));

    // A copy has every line, each with its own time while the column shows.
    m_list.SetTimeColumnShown(true);
    m_list.SelectLine(2);
    m_list.ExtendSelection(3);
    m_list.CopySelection();
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(copied.size(), 4);
    for (int i = 0; i < 3; ++i) {
        const auto time = std::chrono::duration_cast<std::chrono::milliseconds>(
            (start + std::chrono::seconds(4 + i)).time_since_epoch());
        EXPECT_EQ(copied[i + 1], CLogListBox::TimeText(time.count()) + QStringLiteral("  Send the UPS firmware data OK"));
    }
}

TEST(CLogListBoxRepeatTest, CountsReadWithThousandsApart) {
    const std::vector<std::pair<std::int64_t, const char*>> cases = {
        {2, " \xD7" "2"}, {999, " \xD7" "999"}, {1024, " \xD7" "1\xA0" "024"}, {1234567, " \xD7" "1\xA0" "234\xA0" "567"}};
    for (const auto& [repeats, suffix] : cases) {
        EXPECT_EQ(CLogListBox::RepeatSuffix(repeats), suffix) << repeats;
    }
}

}  // namespace
