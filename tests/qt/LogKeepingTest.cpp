// Keeping the log: a range of lines selected and copied, all of them
// selected, the whole session saved with its times, and the optional
// time-stamp column.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <sstream>

#include "DialogAnswerer.h"
#include "DialogProbe.h"
#include "qt/DialogWindow.h"
#include "support/TempDir.h"

namespace {

class LogKeepingTest : public testing::Test {
protected:
    LogKeepingTest() {
        m_window.Start();
        for (const char* line : {"Send UPS command", "Q1", "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r"}) {
            DialogProbe(m_window.Dialog()).AppendLog(line);
        }
        m_window.Events().Detail("a reason");
    }
    ~LogKeepingTest() override { m_window.Window().close(); }

    MainWindow& Window() { return m_window.Window(); }
    CLogListBox& Log() { return Window().LogList(); }
    void Key(int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&Log(), &press);
    }

    TempDir m_dir;
    ScopedCurrentDir m_cwd{m_dir.Path()};
    DialogWindow m_window;
};

TEST_F(LogKeepingTest, ARangeIsSelectedByShiftAndCopiedAsShown) {
    // The first entry says the device list is missing; ours follow it.
    ASSERT_EQ(Log().Count(), 5);
    EXPECT_EQ(Log().SelectionRange(), std::make_pair(4, 4));
    Log().SelectLine(1);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Log().SelectionRange(), std::make_pair(1, 3));
    Window().CopyAction().trigger();
    // The CR that ends a reply is not shown, so it is not copied either.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Send UPS command\nQ1\n(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001"));

    // Shift with a click extends from where the selection started.
    const QPoint lastRow(5, Log().LineHeight() * 4 + 1);
    QMouseEvent click(QEvent::MouseButtonPress, lastRow, Log().viewport()->mapToGlobal(lastRow), Qt::LeftButton,
                      Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(Log().viewport(), &click);
    EXPECT_EQ(Log().SelectionRange(), std::make_pair(1, 4));

    Window().SelectAllAction().trigger();
    EXPECT_EQ(Log().SelectionRange(), std::make_pair(0, 4));
    Window().CopyAction().trigger();
    EXPECT_EQ(QApplication::clipboard()->text().split(QLatin1Char('\n')).size(), 5);
    // A new line is selected alone, as the dialog's list box did.
    DialogProbe(m_window.Dialog()).AppendLog("next");
    EXPECT_EQ(Log().SelectionRange(), std::make_pair(5, 5));
}

TEST_F(LogKeepingTest, TheUsualShortcutsAndMenuItems) {
    EXPECT_EQ(Window().CopyAction().shortcut(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(Window().SelectAllAction().shortcut(), QKeySequence(QKeySequence::SelectAll));
    EXPECT_EQ(Window().SaveLogAction().shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(Window().SaveLogAction().text(), QStringLiteral("Save Log..."));
    for (QAction* action : {&Window().CopyAction(), &Window().SelectAllAction(), &Window().SaveLogAction(),
                            &Window().TimeStampsAction(), &Window().ServicePanelsAction()}) {
        EXPECT_TRUE(Window().actions().contains(action)) << action->text().toStdString();
    }
    EXPECT_EQ(Window().contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST_F(LogKeepingTest, SaveLogWritesEveryEntryWithItsTimeDetailsMarked) {
    // Clearing the panel does not clear what is saved.
    Window().ControlAs<QPushButton>(1007)->click();
    const std::string file = (m_dir.Path() / "kept.txt").string();
    const DialogAnswerer answerer(file);
    Window().SaveLogAction().trigger();
    std::istringstream saved(ReadFileBytes(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(saved, line);) {
        lines.push_back(line);
    }
    // A header first: the tool's version and when, and which unit is open.
    ASSERT_EQ(lines.size(), 7U);
    EXPECT_TRUE(lines[0].starts_with("# brevantolemory ")) << lines[0];
    EXPECT_EQ(lines[1], "# unit: none open");
    lines.erase(lines.begin(), lines.begin() + 2);
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z  "));
    for (const std::string& line : lines) {
        EXPECT_TRUE(time.match(QString::fromStdString(line)).hasMatch()) << line;
    }
    EXPECT_TRUE(lines[1].ends_with("  Send UPS command"));
    EXPECT_TRUE(lines[4].ends_with("  [detail] a reason"));

    // A file that cannot be written is told in a box, with the reason.
    const DialogAnswerer boxes;
    EXPECT_FALSE(Window().SaveLogTo(QString::fromStdString((m_dir.Path() / "no" / "such.txt").string())));
    ASSERT_EQ(boxes.Boxes().size(), 1U);
    EXPECT_NE(boxes.Boxes()[0].find("No such file or directory"), std::string::npos);
}

TEST_F(LogKeepingTest, TimeStampColumnIsOffUntilAskedForAndRemembered) {
    EXPECT_FALSE(Window().TimeStampsAction().isChecked());
    EXPECT_FALSE(Log().TimeColumnShown());
    const int extent = Log().horizontalScrollBar()->maximum();
    Window().TimeStampsAction().trigger();
    EXPECT_TRUE(Log().TimeColumnShown());
    EXPECT_GT(Log().TimeColumnWidth(), 0);
    EXPECT_GE(Log().horizontalScrollBar()->maximum(), extent);
    Log().SelectLine(2);
    Window().CopyAction().trigger();
    const Event entry = m_window.Events().Entries()[2];
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(entry.wallTime.time_since_epoch());
    EXPECT_EQ(QApplication::clipboard()->text(), CLogListBox::TimeText(ms.count()) + QStringLiteral("  Q1"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                    .match(CLogListBox::TimeText(ms.count())).hasMatch());

    DialogWindow again;
    again.Start();
    EXPECT_TRUE(again.Window().LogList().TimeColumnShown());
    EXPECT_TRUE(again.Window().TimeStampsAction().isChecked());
    again.Window().close();
}

}  // namespace
