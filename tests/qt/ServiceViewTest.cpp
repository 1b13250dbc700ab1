// The service view: the panels the template hides, shown with the states the
// dialog gives them; the menu item that remembers it; an update run from the
// window from the file dialog to the closing report.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "DialogAnswerer.h"
#include "ServiceWindowFixture.h"
#include "dialog/DialogTemplate.h"
#include "qt/StatusStrip.h"

using namespace transfer_player;

namespace {

constexpr std::chrono::seconds DEADLINE{20};
const std::string UPS_FIRMWARE = TEST_DATA_DIR "/firmware/ups-f9e0.s19";

using ServiceViewTest = ServiceWindowFixture;

struct Expected {
    int id;
    bool enabled;
};

void ExpectStates(MainWindow& window, std::initializer_list<Expected> states) {
    for (const Expected& state : states) {
        EXPECT_EQ(window.Control(state.id)->isEnabled(), state.enabled) << state.id;
    }
}

TEST_F(ServiceViewTest, PanelsShowWithTheStatesTheDialogGivesThem) {
    using namespace ctl;
    for (const ControlTemplate& control : MainDialogTemplate().controls) {
        EXPECT_TRUE(Window().Control(control.id)->isVisible()) << control.id;
    }
    EXPECT_TRUE(Window().Strip().isVisible());
    EXPECT_TRUE(Window().ChartAction().isVisible());
    // The commands of the cycle can be picked; Q1 is.
    EXPECT_TRUE(Window().Control(IDC_CHK_FWV)->isEnabled());
    EXPECT_TRUE(Window().ControlAs<QCheckBox>(IDC_CHK_Q1)->isChecked());
    ExpectStates(Window(), {{IDC_BEGIN_AUTO_SEND, false}, {IDC_STOP_AUTO_SEND, false}, {IDC_UPS_SELECT_FILE, false},
                            {IDC_UPS_UPDATE, false}, {IDC_PROTECT_SECTION, false}, {IDC_CANCEL_UPDATE, false},
                            {IDC_USB_UPDATE, false}, {IDC_USB_SELECT_FILE, false}, {IDC_UPS_PROGRESS, false}});

    Open(0);
    ExpectStates(Window(), {{IDC_BEGIN_AUTO_SEND, true}, {IDC_STOP_AUTO_SEND, false}, {IDC_UPS_SELECT_FILE, true},
                            {IDC_UPS_UPDATE, false}, {IDC_PROTECT_SECTION, true}, {IDC_CANCEL_UPDATE, false},
                            {IDC_USB_UPDATE, false}, {IDC_USB_SELECT_FILE, true}, {IDC_UPS_PROGRESS, true}});

    // The device stays silent; the cycle runs all the same.
    Button(IDC_BEGIN_AUTO_SEND)->click();
    ASSERT_TRUE(RunUntil([&] { return Button(IDC_STOP_AUTO_SEND)->isEnabled(); }, DEADLINE));
    ExpectStates(Window(), {{IDC_BEGIN_AUTO_SEND, false}, {IDC_CLOSE_DEVICE, false}, {IDC_UPS_SELECT_FILE, false},
                            {IDC_USB_SELECT_FILE, false}, {IDC_UPS_UPDATE, false}, {IDC_USB_UPDATE, false}});
    Button(IDC_STOP_AUTO_SEND)->click();
    ASSERT_TRUE(RunUntil([&] { return Logged(Log(), "The auto send command thread Eixt!"); }, DEADLINE));
    ASSERT_TRUE(RunUntil([&] { return Button(IDC_BEGIN_AUTO_SEND)->isEnabled(); }, DEADLINE));
    ExpectStates(Window(), {{IDC_STOP_AUTO_SEND, false}, {IDC_CLOSE_DEVICE, true}, {IDC_UPS_SELECT_FILE, true},
                            {IDC_USB_SELECT_FILE, true}});
}

// The cycle's interval, as cycle --interval: each round begins that long
// after the one before; not changed while the cycle runs; kept between starts.
TEST_F(ServiceViewTest, TheCycleRunsARoundEveryIntervalKeptBetweenStarts) {
    using namespace ctl;
    auto* interval = Window().ControlAs<QSpinBox>(IDC_CYCLE_INTERVAL);
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->value(), 0);
    EXPECT_EQ(interval->text(), QStringLiteral("no pause"));
    interval->setValue(1);
    EXPECT_EQ(interval->text(), QStringLiteral("every 1 s"));

    std::vector<std::chrono::steady_clock::time_point> asked;
    std::mutex askedMutex;
    std::atomic<bool> stop{false};
    std::thread ups([&] {
        while (!stop) {
            if (m_pty.Receive(3, std::chrono::milliseconds(100)) == "Q1\r") {
                {
                    const std::lock_guard lock(askedMutex);
                    asked.push_back(std::chrono::steady_clock::now());
                }
                m_pty.Send("(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r");
            }
        }
    });
    Open(1);
    Button(IDC_BEGIN_AUTO_SEND)->click();
    ASSERT_TRUE(RunUntil([&] { return Button(IDC_STOP_AUTO_SEND)->isEnabled(); }, DEADLINE));
    EXPECT_FALSE(interval->isEnabled());
    const bool twice = RunUntil([&] {
        const std::lock_guard lock(askedMutex);
        return asked.size() >= 2;
    }, DEADLINE);
    Button(IDC_STOP_AUTO_SEND)->click();
    ASSERT_TRUE(RunUntil([&] { return Button(IDC_BEGIN_AUTO_SEND)->isEnabled(); }, DEADLINE));
    stop = true;
    ups.join();
    ASSERT_TRUE(twice);
    // Round after round, a Q1 goes every few tenths of a second.
    EXPECT_GE(asked[1] - asked[0], std::chrono::milliseconds(800));
    EXPECT_TRUE(interval->isEnabled());

    DialogWindow later;
    later.Window().SetServiceView(true);
    later.Start();
    EXPECT_EQ(later.Window().ControlAs<QSpinBox>(IDC_CYCLE_INTERVAL)->value(), 1);
    later.Window().close();
}

TEST_F(ServiceViewTest, AnUpdateRunsFromTheWindowThroughCancelAndToItsSuccess) {
    using namespace ctl;
    Open(0);
    DialogAnswerer answerer(UPS_FIRMWARE);
    Button(IDC_UPS_SELECT_FILE)->click();
    EXPECT_TRUE(Logged(Log(), "Write to tmp.bin file OK"));
    EXPECT_TRUE(Button(IDC_UPS_UPDATE)->isEnabled());

    // The protected records go too once the warning was given.
    Window().ControlAs<QCheckBox>(IDC_PROTECT_SECTION)->click();
    ASSERT_EQ(answerer.Boxes().size(), 1U);
    EXPECT_EQ(answerer.Boxes()[0], "BE CAREFUL! This function will damage the unit if your update process has terminated");

    // The device holds the transfer at its seventh frame until Cancel was pressed.
    std::atomic<bool> held{false};
    std::promise<void> cancelled;
    std::vector<Bytes> frames;
    std::thread ups([&] {
        AnswerHidReadiness(*m_device, {"FLH\r"});
        frames = PlayHid(*m_device, [&](int index, const Bytes&) -> std::optional<std::string> {
            if (index == 6) {
                held = true;
                cancelled.get_future().wait_for(DEADLINE);
            }
            return "\r";
        }, 100000, 36, std::chrono::milliseconds(1000));
    });
    Button(IDC_UPS_UPDATE)->click();
    const bool reached = RunUntil([&] { return held.load(); }, DEADLINE);
    // Asked first: what goes to which unit.
    ASSERT_GE(answerer.Boxes().size(), 2U);
    EXPECT_TRUE(answerer.Boxes()[1].starts_with("Send this firmware to TR3000")) << answerer.Boxes()[1];
    EXPECT_TRUE(reached);
    // The worker's states reach the window in slices after its frames: wait
    // for them, as a busy machine may show them well after the seventh frame.
    EXPECT_TRUE(RunUntil([&] { return Button(IDC_CANCEL_UPDATE)->isEnabled() &&
                                      Window().ControlAs<QProgressBar>(IDC_UPS_PROGRESS)->value() > 0; },
                         DEADLINE));
    ExpectStates(Window(), {{IDC_CANCEL_UPDATE, true}, {IDC_CLOSE_DEVICE, false}, {IDC_SEND_COMMAND, false},
                            {IDC_UPS_SELECT_FILE, false}, {IDC_UPS_UPDATE, false}});
    EXPECT_GT(Window().ControlAs<QProgressBar>(IDC_UPS_PROGRESS)->value(), 0);
    EXPECT_TRUE(Window().ControlAs<QLabel>(IDC_UPS_PERCENT)->text().endsWith(QStringLiteral(" %")));
    Button(IDC_CANCEL_UPDATE)->click();
    cancelled.set_value();
    ASSERT_TRUE(RunUntil([&] { return Logged(Log(), "UPS firmware update failure!") && answerer.Boxes().size() == 3; },
                         DEADLINE));
    ups.join();
    EXPECT_TRUE(Logged(Log(), "***User cancel firmware update!!!"));
    // A cancel is no finish: the last lines and the box's reason say what it was.
    bool saysCancelled = false;
    for (int i = 0; i < Log().Count(); ++i) {
        EXPECT_FALSE(Log().Line(i).starts_with("Update finished ")) << Log().Line(i);
        saysCancelled = saysCancelled || Log().Line(i).starts_with("Update cancelled at ");
    }
    EXPECT_TRUE(saysCancelled);
    EXPECT_EQ(answerer.Boxes()[2], "Firmware Update Failure");
    EXPECT_TRUE(answerer.Reasons()[2].starts_with("cancelled at ")) << answerer.Reasons()[2];
    EXPECT_NE(answerer.Reasons()[2].find(" frames sent)"), std::string::npos) << answerer.Reasons()[2];
    EXPECT_LT(frames.size(), 20U);
    ASSERT_TRUE(RunUntil([&] { return Button(IDC_UPS_SELECT_FILE)->isEnabled(); }, DEADLINE));
    EXPECT_EQ(Window().ControlAs<QProgressBar>(IDC_UPS_PROGRESS)->value(), 0);
    EXPECT_EQ(Window().ControlAs<QLabel>(IDC_UPS_PERCENT)->text(), QString());
    ExpectStates(Window(), {{IDC_CANCEL_UPDATE, false}, {IDC_UPS_UPDATE, false}, {IDC_CLOSE_DEVICE, true}});

    // Again, to the end: ten records of two frames each, then the end frame.
    Button(IDC_UPS_SELECT_FILE)->click();
    ASSERT_TRUE(Button(IDC_UPS_UPDATE)->isEnabled());
    std::thread again([&] {
        AnswerHidReadiness(*m_device, {"FLH\r"});
        frames = PlayHid(*m_device, Acknowledge, 100000, 36, std::chrono::milliseconds(1000));
    });
    Button(IDC_UPS_UPDATE)->click();
    ASSERT_TRUE(RunUntil([&] { return answerer.Boxes().size() == 5; }, DEADLINE));
    again.join();
    EXPECT_EQ(answerer.Boxes()[4], "Firmware Update Successful");
    EXPECT_EQ(answerer.Reasons()[4], "");
    EXPECT_TRUE(Logged(Log(), "Update finished 100 %!"));
    EXPECT_TRUE(Logged(Log(), "UPS firmware update successful!"));
    EXPECT_EQ(frames.size(), 21U);
    // The closing report comes before the worker has let go of the update.
    EXPECT_TRUE(RunUntil([&] { return !Dialog().UpdateRunning(); }, DEADLINE));
}

// The service view's tick box beside "Update Firmware": the UPS is asked its
// firmware version before the readiness check and once more after the end
// frame, and the closing report tells both before its box.
TEST_F(ServiceViewTest, CheckVersionAsksTheUpsAroundTheUpdateAndTheClosingReportTellsBoth) {
    using namespace ctl;
    auto* check = Window().ControlAs<QCheckBox>(IDC_VERIFY_VERSION);
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isVisible());
    EXPECT_EQ(check->text(), QStringLiteral("Check Version"));
    Open(0);
    DialogAnswerer answerer(UPS_FIRMWARE);
    Button(IDC_UPS_SELECT_FILE)->click();
    Window().ControlAs<QCheckBox>(IDC_PROTECT_SECTION)->click();
    check->click();

    Bytes before;
    Bytes after;
    std::vector<Bytes> frames;
    std::thread ups([&] {
        before = AnswerHidReadiness(*m_device, {"(FWV 1\r"});
        AnswerHidReadiness(*m_device, {"FLH\r"});
        frames = PlayHid(*m_device, Acknowledge, 100000, 36, std::chrono::milliseconds(1000));
        after = AnswerHidReadiness(*m_device, {"(FWV 2\r"});
    });
    Button(IDC_UPS_UPDATE)->click();
    ASSERT_TRUE(RunUntil([&] { return answerer.Boxes().size() == 3; }, DEADLINE));
    ups.join();
    // Report ID 0, then the command.
    EXPECT_EQ(std::string(before.begin(), before.begin() + 5), std::string("\0FWV\r", 5));
    EXPECT_EQ(std::string(after.begin(), after.begin() + 5), std::string("\0FWV\r", 5));
    EXPECT_EQ(frames.size(), 21U);
    EXPECT_EQ(answerer.Boxes()[2], "Firmware Update Successful");
    // Logged before the box was shown.
    EXPECT_TRUE(Logged(Log(), "firmware version before the update: 1 (FWV)"));
    EXPECT_TRUE(Logged(Log(), "firmware version after the update: 2 (FWV)"));
    EXPECT_EQ(Dialog().LastTransfer().versionAfter, "2");
    EXPECT_TRUE(RunUntil([&] { return !Dialog().UpdateRunning(); }, DEADLINE));
}

// A window of its own, started as the tool starts.
class ServiceMenuTest : public testing::Test {
protected:
    TempDir m_dir;
    ScopedCurrentDir m_cwd{m_dir.Path()};
};

TEST_F(ServiceMenuTest, TheMenuItemIsRememberedAndWithoutItTheWindowIsTheDialogAgain) {
    QSize dialogSize;
    {
        DialogWindow window;
        window.Start();
        dialogSize = window.Window().size();
        QAction& item = window.Window().ServicePanelsAction();
        EXPECT_TRUE(item.isCheckable());
        EXPECT_FALSE(item.isChecked());
        EXPECT_FALSE(window.Window().ChartAction().isVisible());
        item.trigger();
        EXPECT_TRUE(window.Window().ServiceView());
        EXPECT_TRUE(window.Window().Control(ctl::IDC_BEGIN_AUTO_SEND)->isVisible());
        EXPECT_GT(window.Window().height(), dialogSize.height());
        window.Window().close();
    }
    DialogWindow window;
    window.Start();
    EXPECT_TRUE(window.Window().ServiceView());
    EXPECT_TRUE(window.Window().ServicePanelsAction().isChecked());
    EXPECT_TRUE(window.Window().Strip().isVisible());
    window.Window().ServicePanelsAction().trigger();
    for (const ControlTemplate& control : MainDialogTemplate().controls) {
        SCOPED_TRACE(control.id);
        QWidget* widget = window.Window().Control(control.id);
        EXPECT_EQ(widget->isVisible(), control.visible);
        EXPECT_EQ(widget->isEnabled(), control.enabled);
    }
    EXPECT_FALSE(window.Window().Control(ctl::IDC_VERIFY_VERSION)->isVisible());
    EXPECT_FALSE(window.Window().Strip().isVisible());
    EXPECT_FALSE(window.Window().ChartAction().isVisible());
    EXPECT_EQ(window.Window().size(), dialogSize);
    EXPECT_EQ(window.Window().minimumSize(), dialogSize);
    window.Window().close();

    DialogWindow third;
    third.Start();
    EXPECT_FALSE(third.Window().ServiceView());
    third.Window().close();
}

}  // namespace
