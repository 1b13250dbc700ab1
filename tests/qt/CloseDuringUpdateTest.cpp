// Esc and the close box while a firmware transfer runs: the window asks
// first (No by default); No lets the transfer go on undisturbed, Yes closes
// as before and the transfer stops as a failure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <atomic>
#include <future>
#include <thread>

#include "ServiceWindowFixture.h"

using namespace transfer_player;

namespace {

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

void PrintTo(const CloseCase& closeCase, std::ostream* out) { *out << closeCase.name; }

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
};

TEST_P(CloseDuringUpdateTest, AsksFirstAndOnlyYesStopsTheTransfer) {
    const CloseCase& closeCase = GetParam();
    Open(0);
    WriteImage(RECORDS);
    // The device slows the transfer down from one frame on until the question was answered.
    std::atomic<bool> held{false};
    std::promise<void> answered;
    const std::shared_future<void> answer = answered.get_future().share();
    std::vector<Bytes> frames;
    std::jthread ups([&] {
        AnswerHidReadiness(*m_device, {"FLH\r"});
        frames = PlayHid(*m_device, [&](int index, const Bytes&) -> std::optional<std::string> {
            if (index >= HELD_FRAME) {
                held = true;
                answer.wait_for(HOLD_PER_FRAME);
            }
            return "\r";
        }, 100000, 36, std::chrono::milliseconds(1000));
    });
    Dialog().OnUpsUpdateFirmware();
    ASSERT_TRUE(RunUntil([&] { return held.load(); }, DEADLINE));
    ASSERT_TRUE(Dialog().UpdateRunning());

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

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringUpdateTest,
                         testing::Values(CloseCase{"EscapeThenEnter", Way::Escape, QMessageBox::NoButton},
                                         CloseCase{"CloseBoxThenNo", Way::CloseBox, QMessageBox::No},
                                         CloseCase{"EscapeThenYes", Way::Escape, QMessageBox::Yes},
                                         CloseCase{"CloseBoxThenYes", Way::CloseBox, QMessageBox::Yes}));

}  // namespace
