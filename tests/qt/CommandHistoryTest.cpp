// Commands: Enter in the command box sends and empties it, as a terminal
// does; Up and Down recall what was sent, the newest 100 per device model,
// kept between starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "ServiceWindowFixture.h"
#include "qt/CommandHistory.h"
#include "qt/WindowSettings.h"

namespace {

constexpr std::chrono::seconds DEADLINE{10};

void Key(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

class CommandBoxTest : public ServiceWindowFixture {
protected:
    QLineEdit* Edit() { return Window().ControlAs<QLineEdit>(ctl::IDC_COMMAND_EDIT); }
    // Types a command and presses Enter; the UPS answers it.
    void Send(const std::string& command) {
        Edit()->setText(QString::fromStdString(command));
        Key(Edit(), Qt::Key_Return);
        EXPECT_TRUE(Edit()->text().isEmpty());
        EXPECT_EQ(m_pty.Receive(command.size() + 1), command + "\r");
        m_pty.Send("(ACK\r");
        ASSERT_TRUE(RunUntil([&] { return Button(ctl::IDC_SEND_COMMAND)->isEnabled(); }, DEADLINE));
    }
};

TEST_F(CommandBoxTest, EnterSendsAndUpDownRecall) {
    Open(1);
    Send("Q1");
    EXPECT_TRUE(Logged(Log(), "Send UPS command"));
    EXPECT_TRUE(Logged(Log(), "(ACK\r"));
    Send("FWV");
    Send("BTUN");
    Edit()->setText(QStringLiteral("V2"));  // typed, not sent
    const auto recall = [&](int key) {
        Key(Edit(), key);
        return Edit()->text().toStdString();
    };
    EXPECT_EQ(recall(Qt::Key_Up), "BTUN");
    EXPECT_EQ(recall(Qt::Key_Up), "FWV");
    EXPECT_EQ(recall(Qt::Key_Up), "Q1");
    EXPECT_EQ(recall(Qt::Key_Up), "Q1");  // nothing older
    EXPECT_EQ(recall(Qt::Key_Down), "FWV");
    EXPECT_EQ(recall(Qt::Key_Down), "BTUN");
    EXPECT_EQ(recall(Qt::Key_Down), "V2");  // back to what was typed
    EXPECT_EQ(recall(Qt::Key_Down), "V2");
    // A recalled command is sent like a typed one.
    recall(Qt::Key_Up);
    Send(Edit()->text().toStdString());

    // The next start of the window has them for this model.
    DialogWindow again;
    again.Start();
    EXPECT_EQ(again.Window().History().Commands(),
              (QStringList{QStringLiteral("Q1"), QStringLiteral("FWV"), QStringLiteral("BTUN")}));
    again.Window().close();
}

// The next command typed after Enter is a command of its own ("Q1", then
// "F" is "F", never "Q1F"); the button leaves the text for sending again,
// and an empty box sends nothing on Enter.
TEST_F(CommandBoxTest, EnterStartsTheNextCommandAfreshTheButtonKeepsTheText) {
    Open(1);
    Send("Q1");
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, QStringLiteral("F"));
    QApplication::sendEvent(Edit(), &typed);
    Key(Edit(), Qt::Key_Return);
    EXPECT_EQ(m_pty.Receive(2), "F\r");
    m_pty.Send("(ACK\r");
    ASSERT_TRUE(RunUntil([&] { return Button(ctl::IDC_SEND_COMMAND)->isEnabled(); }, DEADLINE));

    Edit()->setText(QStringLiteral("V"));
    Button(ctl::IDC_SEND_COMMAND)->click();
    EXPECT_EQ(m_pty.Receive(2), "V\r");
    EXPECT_EQ(Edit()->text(), QStringLiteral("V"));
    m_pty.Send("(ACK\r");
    ASSERT_TRUE(RunUntil([&] { return Button(ctl::IDC_SEND_COMMAND)->isEnabled(); }, DEADLINE));

    Edit()->clear();
    Key(Edit(), Qt::Key_Return);
    EXPECT_EQ(m_pty.Receive(1, std::chrono::milliseconds(300)), "");
    EXPECT_EQ(Window().History().Commands(), (QStringList{QStringLiteral("Q1"), QStringLiteral("F"), QStringLiteral("V")}));
}

TEST(CommandHistoryTest, KeepsTheNewestHundredPerModel) {
    WindowSettings settings;
    CommandHistory history(settings);
    history.SetModel(QStringLiteral("TR3000"));
    for (int i = 0; i < 105; ++i) {
        history.Add(QStringLiteral("C%1").arg(i));
    }
    history.Add(QStringLiteral("C104"));  // a repeat of the newest is kept once
    history.Add(QString());
    ASSERT_EQ(history.Commands().size(), CommandHistory::LIMIT);
    EXPECT_EQ(history.Commands().constFirst(), QStringLiteral("C5"));
    EXPECT_EQ(history.Commands().constLast(), QStringLiteral("C104"));

    history.SetModel(QStringLiteral("TQ1000 / \"lab\""));
    EXPECT_TRUE(history.Commands().isEmpty());
    EXPECT_EQ(history.Older(QStringLiteral("typed")), std::nullopt);
    history.Add(QStringLiteral("Q1"));

    CommandHistory later(settings);
    later.SetModel(QStringLiteral("TR3000"));
    EXPECT_EQ(later.Commands().size(), CommandHistory::LIMIT);
    later.SetModel(QStringLiteral("TQ1000 / \"lab\""));
    EXPECT_EQ(later.Commands(), QStringList{QStringLiteral("Q1")});
}

}  // namespace
