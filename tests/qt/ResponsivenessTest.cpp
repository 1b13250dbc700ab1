// The window thread keeps running while exchanges and transfers wait on
// devices: a heartbeat timer on it never stalls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "CycleReadings.h"
#include "DialogAnswerer.h"
#include "Heartbeat.h"
#include "ServiceWindowFixture.h"
#include "TransferPlayer.h"
#include "DialogProbe.h"
#include "support/TempDir.h"
#include "config/DeviceEntry.h"
#include "base/ControlIds.h"
#include "qt/CLogListBox.h"
#include "qt/CycleChart.h"
#include "qt/DialogWindow.h"
#include "qt/StatusStrip.h"
#include "protocol/Q1Status.h"

using namespace transfer_player;

namespace {

using Clock = std::chrono::steady_clock;

// Sanitizer builds run everything a few times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int SLOWDOWN = 3;
#else
constexpr int SLOWDOWN = 1;
#endif

// A window that waited for a device or the link would stall for seconds (a
// serial reply's 2 s, the link's 3 s); how long the window's longest gap
// really is, bench/ measures.
constexpr std::chrono::milliseconds LONGEST_STALL{1000 * SLOWDOWN};

// The window of ServiceWindowFixture: a UPS on a fake hidraw root (0) and
// one on a pseudo-terminal (1).
using ResponsivenessTest = ServiceWindowFixture;

TEST_F(ResponsivenessTest, CycleOnASilentDeviceWithSendPressedAgainAndAgain) {
    Open(0);
    Heartbeat heartbeat;
    DialogProbe(m_window->Dialog()).OnBeginAutoSend();
    int clicks = 0;
    int accepted = 0;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        ++clicks;
        accepted += Button(ctl::IDC_SEND_COMMAND)->isEnabled() ? 1 : 0;
        Button(ctl::IDC_SEND_COMMAND)->click();
    });
    presser.start(50);
    RunUntil([&] { return clicks >= 40; }, std::chrono::seconds(10));
    presser.stop();
    DialogProbe(m_window->Dialog()).OnStopAutoSend();
    ASSERT_TRUE(RunUntil([&] { return Logged(Log(), "The auto send command thread Eixt!"); }, std::chrono::seconds(10)));
    EXPECT_LT(heartbeat.LongestGap(), LONGEST_STALL);
    // While a typed command waits for the link or its reply, the button is off.
    EXPECT_GE(accepted, 1);
    EXPECT_LT(accepted, clicks);
}

TEST_F(ResponsivenessTest, TypedCommandShowsAtOnceAndWaitsOutTheSerialTimeOut) {
    Open(1);
    Window().ControlAs<QLineEdit>(ctl::IDC_COMMAND_EDIT)->setText(QStringLiteral("Q1"));
    Heartbeat heartbeat;
    Button(ctl::IDC_SEND_COMMAND)->click();
    EXPECT_TRUE(Logged(Log(), "Send UPS command"));
    EXPECT_FALSE(Button(ctl::IDC_SEND_COMMAND)->isEnabled());
    ASSERT_TRUE(RunUntil([&] { return Logged(Log(), "Write report error"); }, std::chrono::seconds(5)));
    EXPECT_LT(heartbeat.LongestGap(), LONGEST_STALL);
    ASSERT_TRUE(RunUntil([&] { return Button(ctl::IDC_SEND_COMMAND)->isEnabled(); }, std::chrono::seconds(5)));
}

TEST_F(ResponsivenessTest, SlowReplyComesAfterTheCommandLines) {
    Open(1);
    Window().ControlAs<QLineEdit>(ctl::IDC_COMMAND_EDIT)->setText(QStringLiteral("Q1"));
    Button(ctl::IDC_SEND_COMMAND)->click();
    EXPECT_EQ(Log().Line(Log().Count() - 1), "Q1");
    const auto clicked = Clock::now();
    std::thread ups([this] {
        EXPECT_EQ(m_pty.Receive(3), "Q1\r");
        std::this_thread::sleep_until(Clock::now() + std::chrono::milliseconds(1800));
        m_pty.Send("(230.0\r");
    });
    ASSERT_TRUE(RunUntil([&] { return Logged(Log(), "(230.0\r"); }, std::chrono::seconds(5)));
    ups.join();
    EXPECT_GE(Clock::now() - clicked, std::chrono::milliseconds(1800));
    EXPECT_EQ(Log().Line(Log().Count() - 2), "Q1");
}

TEST_F(ResponsivenessTest, FirmwareTransferKeepsTheWindowRunning) {
    Open(0);
    std::vector<Bytes> records;
    for (unsigned i = 0; i < 1000; ++i) {
        records.push_back(Record(0x1000 + 16 * i, Counting(static_cast<unsigned char>(i), 16)));
    }
    const Bytes image = Image(records);
    std::ofstream(m_dir.Path() / "tmp.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    const OkToEveryBox boxes;
    Heartbeat heartbeat;
    DialogProbe(m_window->Dialog()).OnUpsUpdateFirmware();
    std::vector<Bytes> frames;
    std::thread ups([&] {
        AnswerHidReadiness(*m_device, {"FLH\r"});
        frames = PlayHid(*m_device, Acknowledge);
    });
    ASSERT_TRUE(RunUntil([&] { return Logged(Log(), "Update finished 100 %!"); }, std::chrono::seconds(60)));
    const auto longest = heartbeat.LongestGap();
    ASSERT_TRUE(RunUntil([&] { return boxes.Count() == 1 && Button(ctl::IDC_SEND_COMMAND)->isEnabled(); },
                         std::chrono::seconds(10)));
    ups.join();
    EXPECT_EQ(frames.size(), 2 * records.size() + 1);
    EXPECT_TRUE(Logged(Log(), "UPS firmware update successful!"));
    EXPECT_LT(longest, LONGEST_STALL);
}

// The summary asked before an update is worked out on the window thread
// from the whole file: for the largest file a unit takes, it is no stall.
TEST_F(ResponsivenessTest, TheSummaryOfALargeFileBeforeAnUpdateKeepsTheWindowRunning) {
    // S1 records of sixteen bytes, 0x1000 to 0xEFFF, each byte its address's low byte.
    std::string text = "S00600004844521B\r\n";
    char line[48];
    for (unsigned address = 0x1000; address < 0xF000; address += 16) {
        unsigned sum = 0x13 + (address >> 8) + (address & 0xFF);
        int at = std::snprintf(line, sizeof line, "S113%04X", address);
        for (unsigned i = 0; i < 16; ++i) {
            sum += (address + i) & 0xFF;
            at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X", (address + i) & 0xFF);
        }
        std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X\r\n", ~sum & 0xFF);
        text += line;
    }
    text += "S9030000FC\r\n";
    const std::string file = (m_dir.Path() / "large.s19").string();
    std::ofstream(file) << text;
    Open(0);
    {
        const DialogAnswerer answerer(file);
        Button(ctl::IDC_UPS_SELECT_FILE)->click();
    }
    ASSERT_TRUE(Button(ctl::IDC_UPS_UPDATE)->isEnabled());
    QString summary;
    const ShowWatcher no([&summary](QWidget* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            summary = box->informativeText();
            WhenIdle([box] { box->button(QMessageBox::No)->click(); });
        }
    });
    Heartbeat heartbeat;
    Button(ctl::IDC_UPS_UPDATE)->click();
    EXPECT_LT(heartbeat.LongestGap(), LONGEST_STALL);
    EXPECT_TRUE(summary.contains(QStringLiteral("Data: 57344 bytes at 0x1000-0xEFFF"))) << summary.toStdString();
}

// The service view follows a cycle with Q1 while hours of readings are
// already kept: the chart thins what it draws, the strip shows the newest.
TEST_F(ResponsivenessTest, ChartAndStripFollowACycleWithHoursOfReadings) {
    MainWindow& window = m_window->Window();
    window.SetServiceView(true);
    window.Strip().ChartButton().click();
    ASSERT_TRUE(window.Chart().isVisible());
    Open(1);
    // What is painted once only (fonts, the chart's scene) is not a stall.
    window.repaint();
    window.Chart().repaint();
    const Q1Answerer ups(m_pty, "(231.0 230.0 229.0 044 50.0 2.25 27.0 00001001\r");
    // Ten hours of readings at one a second are kept already.
    constexpr int KEPT = 36000;
    ShowPastReadings(window, KEPT);
    window.Chart().Redraw();
    Heartbeat heartbeat;
    DialogProbe(m_window->Dialog()).OnBeginAutoSend();
    const bool followed = RunUntil([&] { return window.Chart().SampleCount() >= KEPT + 3; }, std::chrono::seconds(30));
    DialogProbe(m_window->Dialog()).OnStopAutoSend();
    const bool ended = RunUntil([&] { return Logged(Log(), "The auto send command thread Eixt!"); }, std::chrono::seconds(10));
    ASSERT_TRUE(followed);
    ASSERT_TRUE(ended);
    EXPECT_LT(heartbeat.LongestGap(), LONGEST_STALL);
    EXPECT_LE(window.Chart().DrawnPoints(), 2 * std::max(100, window.Chart().width()) + 2);
    EXPECT_EQ(window.Strip().ValueText(StatusStrip::Value::Input), QStringLiteral("Input 231.0 V"));
    EXPECT_DOUBLE_EQ(window.Chart().LastValue(3), 2.25);
}

}  // namespace
