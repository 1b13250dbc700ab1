// Esc and the close box while a firmware transfer or the automatic cycle
// runs: the window asks first (No by default); No lets the work go on
// undisturbed, Yes closes as before and the work stops. A question left
// unanswered goes away when what it asked about ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "NamedCases.h"
#include "ServiceWindowFixture.h"

using namespace transfer_player;

namespace {

using named_cases::PrintTo;

constexpr std::chrono::seconds DEADLINE{20};
constexpr unsigned RECORDS = 20;
constexpr int HELD_FRAME = 10;
// From HELD_FRAME on, the device answers each frame this late until the
// question was answered: well within the 500 ms the transfer waits for an
// answer, so that however slowly the question comes, the transfer is still
// running and none of its waits runs out.
constexpr std::chrono::milliseconds HOLD_PER_FRAME{200};

enum class Way { Escape, CloseBox };

struct CloseCase {
    const char* name;
    Way way;
    QMessageBox::StandardButton answer;  // NoButton: Enter, the default
};


class CloseDuringUpdateTest : public ServiceWindowFixture, public testing::WithParamInterface<CloseCase> {
protected:
    void TryToClose(Way way) {
        if (way == Way::Escape) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(Button(ctl::IDC_OPEN_DEVICE), &press);
        } else {
            Window().close();
        }
    }

    // Starts an update of RECORDS records whose device, from one frame on,
    // answers each frame late until `release` is ready; returns once the
    // device holds frames back. The device's thread keeps the frames.
    std::jthread StartHeldUpdate(std::shared_future<void> release, std::vector<Bytes>& frames) {
        Open(0);
        WriteImage(RECORDS);
        std::jthread ups([this, release, &frames] {
            AnswerHidReadiness(*m_device, {"FLH\r"});
            frames = PlayHid(*m_device, [&](int index, const Bytes&) -> std::optional<std::string> {
                if (index >= HELD_FRAME) {
                    m_held = true;
                    release.wait_for(HOLD_PER_FRAME);
                }
                return "\r";
            }, 100000, 36, std::chrono::milliseconds(1000));
        });
        Dialog().OnUpsUpdateFirmware();
        EXPECT_TRUE(RunUntil([&] { return m_held.load(); }, DEADLINE));
        EXPECT_TRUE(Dialog().UpdateRunning());
        return ups;
    }

    std::atomic<bool> m_held{false};
};

TEST_P(CloseDuringUpdateTest, AsksFirstAndOnlyYesStopsTheTransfer) {
    const CloseCase& closeCase = GetParam();
    // The device slows the transfer down from one frame on until the question was answered.
    std::promise<void> answered;
    std::vector<Bytes> frames;
    std::jthread ups = StartHeldUpdate(answered.get_future().share(), frames);

    QString question;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    const ShowWatcher watcher([&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        if (box == nullptr || box->icon() != QMessageBox::Question) {
            if (box != nullptr) {
                WhenIdle([box] { box->button(QMessageBox::Ok)->click(); });  // the closing report
            }
            return;
        }
        question = box->text();
        defaultButton = box->standardButton(box->defaultButton());
        WhenIdle([box, answer = closeCase.answer] {
            if (answer == QMessageBox::NoButton) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(box, &enter);
            } else {
                box->button(answer)->click();
            }
        });
    });
    TryToClose(closeCase.way);
    answered.set_value();
    EXPECT_TRUE(question.startsWith(QStringLiteral("A firmware update is running.")));
    EXPECT_EQ(defaultButton, QMessageBox::No);

    if (closeCase.answer == QMessageBox::Yes) {
        EXPECT_FALSE(Window().isVisible());
        EXPECT_FALSE(Dialog().UpdateRunning());
        ups.join();
        EXPECT_FALSE(Dialog().LastTransfer().succeeded);
        EXPECT_LT(frames.size(), 2 * RECORDS);
        return;
    }
    EXPECT_TRUE(Window().isVisible());
    ASSERT_TRUE(RunUntil([&] { return Logged(Log(), "UPS firmware update successful!"); }, DEADLINE));
    ups.join();
    EXPECT_EQ(frames.size(), 2 * RECORDS + 1);
    EXPECT_TRUE(Dialog().LastTransfer().succeeded);
    // Once the update is over the window closes without asking.
    question.clear();
    ASSERT_TRUE(RunUntil([&] { return !Dialog().UpdateRunning(); }, DEADLINE));
    TryToClose(closeCase.way);
    EXPECT_FALSE(Window().isVisible());
    EXPECT_TRUE(question.isEmpty());
}

// The transfer ends while the question is still up: the question goes
// before the transfer's closing box shows, and the window stays with what
// the update ended with.
TEST_F(CloseDuringUpdateTest, UnansweredQuestionGoesWhenTheUpdateEnds) {
    std::promise<void> released;
    std::vector<Bytes> frames;
    std::jthread ups = StartHeldUpdate(released.get_future().share(), frames);

    QPointer<QMessageBox> question;
    bool questionShownWithTheResult = true;
    QString result;
    const ShowWatcher watcher([&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        if (box == nullptr) {
            return;
        }
        if (box->icon() == QMessageBox::Question) {
            question = box;
            WhenIdle([&released] { released.set_value(); });  // the device goes on; nobody answers
            return;
        }
        questionShownWithTheResult = question != nullptr && question->isVisible();
        result = box->text();
        WhenIdle([box] { box->button(QMessageBox::Ok)->click(); });
    });
    TryToClose(Way::Escape);
    EXPECT_EQ(result, QStringLiteral("Firmware Update Successful"));
    EXPECT_FALSE(questionShownWithTheResult);
    EXPECT_TRUE(Window().isVisible());
    ups.join();
    EXPECT_TRUE(Dialog().LastTransfer().succeeded);
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringUpdateTest,
                         testing::Values(CloseCase{"EscapeThenEnter", Way::Escape, QMessageBox::NoButton},
                                         CloseCase{"CloseBoxThenNo", Way::CloseBox, QMessageBox::No},
                                         CloseCase{"EscapeThenYes", Way::Escape, QMessageBox::Yes},
                                         CloseCase{"CloseBoxThenYes", Way::CloseBox, QMessageBox::Yes}),
                         named_cases::ByName());

}  // namespace

namespace {

// The automatic cycle runs on the UPS of the pseudo-terminal, which answers
// every command.
class CloseDuringCycleTest : public ServiceWindowFixture {
protected:
    CloseDuringCycleTest() {
        Open(1);
        m_ups = std::jthread([this](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                if (!m_pty.Receive(3, std::chrono::milliseconds(50)).empty()) {
                    m_pty.Send("(ACK\r");
                }
            }
        });
        Dialog().OnBeginAutoSend();
        EXPECT_TRUE(RunUntil([&] { return Button(ctl::IDC_STOP_AUTO_SEND)->isEnabled(); }, DEADLINE));
    }

    // Presses Esc; `answer` runs on the question once it shows. The question's text.
    QString EscapeAnswering(std::function<void(QMessageBox&)> answer) {
        QString text;
        const ShowWatcher watcher([&](QWidget* shown) {
            if (auto* box = qobject_cast<QMessageBox*>(shown); box != nullptr && box->icon() == QMessageBox::Question) {
                text = box->text();
                EXPECT_EQ(box->standardButton(box->defaultButton()), QMessageBox::No);
                WhenIdle([box, answer] { answer(*box); });
            }
        });
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(Button(ctl::IDC_OPEN_DEVICE), &press);
        return text;
    }

    std::jthread m_ups;
};

TEST_F(CloseDuringCycleTest, EscAsksAndNoKeepsTheCycleGoing) {
    const QString question = EscapeAnswering([](QMessageBox& box) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&box, &enter);
    });
    EXPECT_TRUE(question.startsWith(QStringLiteral("The automatic command cycle is running.")));
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(Button(ctl::IDC_STOP_AUTO_SEND)->isEnabled());

    // Yes ends the cycle, its test log closed whole, and the window.
    EscapeAnswering([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
    EXPECT_FALSE(Window().isVisible());
    EXPECT_TRUE(Dialog().LastCycle().testLogWhole);
    EXPECT_NE(ReadFileBytes(m_dir.Path() / "UPSlog.txt").find("Test Finish Time"), std::string::npos);
}

TEST_F(CloseDuringCycleTest, UnansweredQuestionGoesWhenTheCycleEnds) {
    EscapeAnswering([this](QMessageBox&) { Dialog().OnStopAutoSend(); });
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(RunUntil([&] { return Logged(Log(), "The auto send command thread Eixt!"); }, DEADLINE));
    // With nothing running, a close asks nothing.
    EXPECT_TRUE(EscapeAnswering([](QMessageBox& box) { box.button(QMessageBox::No)->click(); }).isEmpty());
    EXPECT_FALSE(Window().isVisible());
}

}  // namespace
