// The window as a technician meets it, on a real X server: started with
// --service against the simulator, a cycle with Q1 (the status strip and the
// chart beside the window take its readings), the UPS's battery test to its
// verdict, a UPS firmware update prepared and sent, and the log saved. The
// device's frames and the saved file are checked as written. Commands typed
// while a cycle runs, each logged with its reply. A version check that fails.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "TransferPlayer.h"
#include "UpssimProcess.h"
#include "config/DeviceEntry.h"
#include "DialogProbe.h"
#include "base/ControlIds.h"
#include "qt/CycleChart.h"
#include "qt/DialogAnswerer.h"
#include "qt/DialogWindow.h"
#include "qt/FittedLabel.h"
#include "qt/StatusStrip.h"
#include "qt/CLogListBox.h"
#include "qt/WindowOptions.h"
#include "support/TempDir.h"

using namespace transfer_player;

namespace {

constexpr std::chrono::seconds DEADLINE{30};
const std::string UPS_FIRMWARE = TEST_DATA_DIR "/firmware/ups-f9e0.s19";
constexpr std::size_t HID_FRAME = 16;
// As FramesFor reads it: the address in bytes 1 and 2, high byte first, and 16 data bytes from
// byte 4, which makes 4 + 8 + 8 = 20.
constexpr std::size_t RECORD = 20;

// A newline at the end of the text adds no empty last line, so the result compares directly with a
// list of entries.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The frames a UPS over HID gets for an image: two per record, then the end.
std::vector<Bytes> FramesFor(const std::string& image) {
    std::vector<Bytes> frames;
    // Only whole records count; a shorter rest is left out and an empty image gives no frames.
    for (std::size_t at = 0; at + RECORD <= image.size(); at += RECORD) {
        const auto* record = reinterpret_cast<const unsigned char*>(image.data() + at);
        // Address bytes 0x12 and 0x34 give 0x1234 for the first eight data bytes and 0x123C for
        // the next eight.
        const unsigned address = record[1] * 256U + record[2];
        frames.push_back(HidFrame(address, record + 4));
        frames.push_back(HidFrame(address + 8, record + 12));
    }
    // Holds the data frames only; the test checks the end frame by itself.
    return frames;
}

// The dialog's kept entries as a saved log writes them.
std::vector<std::string> Entries(DialogWindow& window) {
    std::vector<std::string> entries;
    for (const Event& event : window.Events().Entries()) {
        // An event that formats to nothing has no line in a saved log, so it is skipped to keep
        // both lists in step.
        if (const std::string entry = EventLog::FormatEntry(event); !entry.empty()) {
            entries.push_back(entry);
        }
    }
    return entries;
}

// Added to failed assertions, so a timeout shows how far the session got.
std::string LogText(const CLogListBox& log) {
    std::string text;
    for (int i = 0; i < log.Count(); ++i) {
        text += log.Line(i) + '\n';
    }
    return text;
}

// Every case here needs the X server; without one it skips, except in CI.
class OnXServerTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* why = std::getenv("BREVANTOLEMORY_XVFB_UNAVAILABLE")) {
            if (std::getenv("CI") != nullptr) {
                FAIL() << "CI must run the window on Xvfb: " << why;
            }
            GTEST_SKIP() << why;
        }
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        Arrange();
    }

    // What the case needs beside the server.
    virtual void Arrange() = 0;
};

class ServiceWindowOnXServerTest : public OnXServerTest {
protected:
    void Arrange() override {
        m_upssim = std::make_unique<UpssimProcess>(UpssimArguments());
        m_root = std::make_unique<ScopedEnv>("BREVANTOLEMORY_HIDRAW_ROOT", m_upssim->FirstLine());
        m_dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nVID=" +
                                             std::to_string(CARD_VENDOR_ID) +
                                             "\nPID=75\nMODEL=TR3000\nINTERFACE=HID\n");
        m_cwd = std::make_unique<ScopedCurrentDir>(m_dir.Path());
    }

    // The simulated UPS: over HID, recording the frames it gets.
    virtual std::vector<std::string> UpssimArguments() const {
        return {"hid", "--frame-log", (m_dir.Path() / "frames.bin").string()};
    }

    // Starts the window as the technician does (--service, -C the test's
    // folder); true once the X server shows it.
    bool StartOnTheServer(DialogWindow& window) const {
        WindowOptions options({QStringLiteral("brevantolemory"), QStringLiteral("--service"), QStringLiteral("-C"),
                               QString::fromStdString(m_dir.Path().string())});
        if (options.Apply() != std::nullopt) {
            return false;
        }
        window.Start(options);
        const MainWindow& main = window.Window();
        return RunUntil([&] { return main.windowHandle() != nullptr && main.windowHandle()->isExposed(); }, DEADLINE);
    }

    // The members go in reverse order: the directory and environment guards first, then the
    // simulator, and last the folder that holds its frame log.
    TempDir m_dir;
    std::unique_ptr<UpssimProcess> m_upssim;
    std::unique_ptr<ScopedEnv> m_root;
    std::unique_ptr<ScopedCurrentDir> m_cwd;
};

TEST_F(ServiceWindowOnXServerTest, CycleUpdateAndSavedLogAgainstTheSimulator) {
    using namespace ctl;
    DialogWindow window;
    ASSERT_TRUE(StartOnTheServer(window));
    MainWindow& main = window.Window();
    const auto button = [&](int id) { return main.ControlAs<QPushButton>(id); };
    CLogListBox& log = main.LogList();
    // At the left of the screen: the chart has room on the right.
    main.move(main.screen()->availableGeometry().topLeft());
    ASSERT_TRUE(RunUntil([&] { return main.frameGeometry().topLeft() == main.screen()->availableGeometry().topLeft(); },
                         DEADLINE));

    button(IDC_OPEN_DEVICE)->click();
    ASSERT_TRUE(button(IDC_CLOSE_DEVICE)->isEnabled());

    // The cycle with Q1 only; the chart is opened from the strip meanwhile.
    ASSERT_TRUE(main.ControlAs<QCheckBox>(IDC_CHK_Q1)->isChecked());
    button(IDC_BEGIN_AUTO_SEND)->click();
    main.Strip().ChartButton().click();
    ASSERT_TRUE(RunUntil([&] { return main.Chart().SampleCount() >= 3; }, DEADLINE));
    ASSERT_TRUE(RunUntil([&] { return main.Chart().DrawnPoints() >= 2; }, DEADLINE));
    button(IDC_STOP_AUTO_SEND)->click();
    ASSERT_TRUE(RunUntil([&] { return Logged(log, "The auto send command thread Eixt!"); }, DEADLINE));
    EXPECT_TRUE(main.Chart().isVisible());
    EXPECT_EQ(main.Strip().ValueText(StatusStrip::Value::Input), QStringLiteral("Input 230.0 V"));
    EXPECT_EQ(main.Strip().ValueText(StatusStrip::Value::Load), QStringLiteral("Load 21 %"));
    EXPECT_EQ(main.Strip().ValueText(StatusStrip::Value::Battery), QStringLiteral("Battery 2.27 V"));
    EXPECT_EQ(main.Strip().ActiveWords(), (QStringList{QStringLiteral("Standby type"), QStringLiteral("Beeper on")}));
    EXPECT_FALSE(main.Strip().IsStale());
    EXPECT_DOUBLE_EQ(main.Chart().LastValue(0), 230.0);
    EXPECT_DOUBLE_EQ(main.Chart().LastValue(3), 2.27);
    // Beside the window, on its screen.
    const QRect chartFrame = main.Chart().frameGeometry();
    EXPECT_TRUE(main.screen()->availableGeometry().contains(chartFrame));
    EXPECT_FALSE(chartFrame.intersects(main.frameGeometry()));

    // The simulator's quick test: its readings on the chart, its verdict in
    // a box and on the strip, the button's caption while it runs.
    {
        QPushButton* test = button(IDC_BATTERY_TEST);
        const int before = main.Chart().SampleCount();
        const DialogAnswerer verdict;
        test->click();
        EXPECT_EQ(test->text(), QStringLiteral("Stop Battery Test"));
        ASSERT_TRUE(RunUntil([&] { return verdict.Boxes().size() == 1; }, DEADLINE)) << LogText(log);
        EXPECT_EQ(verdict.Boxes()[0], "Battery test passed") << verdict.Reasons()[0];
        EXPECT_TRUE(verdict.Reasons()[0].starts_with("the UPS tested for ")) << verdict.Reasons()[0];
        EXPECT_EQ(test->text(), QStringLiteral("Battery Test"));
        EXPECT_GT(main.Chart().SampleCount(), before + 5);
        const BatteryTestResult result = DialogProbe(window.Dialog()).LastBatteryTest();
        EXPECT_EQ(result.command, "T");
        // The cell under the test's load.
        EXPECT_TRUE(std::any_of(result.readings.begin(), result.readings.end(),
                                [](const BatteryReading& reading) { return reading.status.batteryVoltage < 2.27; }));
        EXPECT_TRUE(main.Strip().Verdict().startsWith(QStringLiteral("Battery test passed at ")));
        EXPECT_TRUE(main.Strip().VerdictLine().isVisible());
    }
    main.Chart().close();

    // Prepare and send, every record (the protected ones too, after the warning).
    DialogAnswerer answerer(UPS_FIRMWARE);
    button(IDC_UPS_SELECT_FILE)->click();
    ASSERT_TRUE(button(IDC_UPS_UPDATE)->isEnabled());
    main.ControlAs<QCheckBox>(IDC_PROTECT_SECTION)->click();
    button(IDC_UPS_UPDATE)->click();
    ASSERT_TRUE(RunUntil([&] { return answerer.Boxes().size() == 3; }, DEADLINE)) << LogText(log);
    ASSERT_TRUE(RunUntil([&] { return button(IDC_SEND_COMMAND)->isEnabled(); }, DEADLINE));
    EXPECT_EQ(answerer.Boxes()[1], "Send this firmware to " + main.UnitText().toStdString() + "?");
    EXPECT_EQ(answerer.Boxes()[2], "Firmware Update Successful");
    for (const char* line : {"UPS ready for firmware update", "Map bin file OK", "Send EOF Command OK",
                             "Update finished 100 %!", "UPS firmware update successful!"}) {
        EXPECT_TRUE(Logged(log, line)) << line;
    }
    if (const char* screenshot = std::getenv("BREVANTOLEMORY_SCREENSHOT")) {
        main.grab().save(QString::fromLocal8Bit(screenshot));
    }

    // The device got every record of the prepared image, then the end frame.
    const std::string image = ReadFileBytes(m_dir.Path() / "tmp.bin");
    ASSERT_EQ(image.size(), 10 * RECORD);
    const std::string received = ReadFileBytes(m_dir.Path() / "frames.bin");
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at + HID_FRAME <= received.size(); at += HID_FRAME) {
        frames.emplace_back(received.begin() + static_cast<std::ptrdiff_t>(at),
                            received.begin() + static_cast<std::ptrdiff_t>(at + HID_FRAME));
    }
    ASSERT_EQ(frames.size(), 21U);
    const std::vector<Bytes> expected = FramesFor(image);
    EXPECT_EQ(std::vector<Bytes>(frames.begin(), frames.end() - 1), expected);
    EXPECT_EQ(Bytes(frames.back().begin() + 1, frames.back().begin() + 7), (Bytes{0, 0, 3, 'E', 'O', 'F'}));

    // The saved log: a header naming the unit, then every line and detail of
    // the session, each with its time.
    const std::string saved = (m_dir.Path() / "session-log.txt").string();
    answerer.AnswerFilesWith(saved);
    main.SaveLogAction().trigger();
    std::vector<std::string> lines = Lines(ReadFileBytes(saved));
    ASSERT_GE(lines.size(), 2U);
    EXPECT_TRUE(lines[0].starts_with("# brevantolemory ")) << lines[0];
    EXPECT_EQ(lines[1], "# unit: " + DialogProbe(window.Dialog()).OpenUnit()->Text());
    lines.erase(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(lines, Entries(window));
    const QRegularExpression stamped(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z  \\S"));
    for (const std::string& line : lines) {
        EXPECT_TRUE(stamped.match(QString::fromStdString(line)).hasMatch()) << line;
    }
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.ends_with("  UPS firmware update successful!"); }),
              lines.end());
    main.close();
}

// Commands typed while the cycle runs (Q1 and Lf ?): each goes between two of
// the cycle's exchanges, and the log shows every command with its reply
// right after it, the typed ones and the cycle's alike.
TEST_F(ServiceWindowOnXServerTest, CommandsTypedDuringTheCycleAgainstTheSimulator) {
    using namespace ctl;
    DialogWindow window;
    ASSERT_TRUE(StartOnTheServer(window));
    MainWindow& main = window.Window();
    const auto button = [&](int id) { return main.ControlAs<QPushButton>(id); };
    CLogListBox& log = main.LogList();
    button(IDC_OPEN_DEVICE)->click();
    ASSERT_TRUE(button(IDC_CLOSE_DEVICE)->isEnabled());

    const std::map<std::string, std::string> replies{{"Q1", "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r"},
                                                     {"Lf ?", "(50.0\r"},
                                                     {"I", "#Brevantolemory  TR3000     04.00.07  \r"}};
    const auto count = [&](const std::string& line) {
        int found = 0;
        for (int i = 0; i < log.Count(); ++i) {
            found += log.Line(i) == line ? 1 : 0;
        }
        return found;
    };
    main.ControlAs<QCheckBox>(IDC_CHK_LF)->click();
    button(IDC_BEGIN_AUTO_SEND)->click();
    ASSERT_TRUE(RunUntil([&] { return count(replies.at("Lf ?")) >= 1; }, DEADLINE)) << LogText(log);
    constexpr int TYPED = 3;
    main.ControlAs<QLineEdit>(IDC_COMMAND_EDIT)->setText(QStringLiteral("I"));
    for (int typed = 1; typed <= TYPED; ++typed) {
        ASSERT_TRUE(RunUntil([&] { return button(IDC_SEND_COMMAND)->isEnabled(); }, DEADLINE));
        button(IDC_SEND_COMMAND)->click();
        ASSERT_TRUE(RunUntil([&] { return count(replies.at("I")) == typed; }, DEADLINE)) << LogText(log);
    }
    button(IDC_STOP_AUTO_SEND)->click();
    ASSERT_TRUE(RunUntil([&] { return Logged(log, "The auto send command thread Eixt!"); }, DEADLINE));

    std::vector<std::string> lines;
    for (int i = 0; i < log.Count(); ++i) {
        if (!log.IsDetail(i) && log.Line(i) != "Stop auto send UPS command") {
            lines.push_back(log.Line(i));
        }
    }
    const auto begin = std::find(lines.begin(), lines.end(), "Send UPS command in auto thread");
    const auto end = std::find(begin, lines.end(), "The auto send command thread Eixt!");
    ASSERT_NE(end, lines.end());
    int typedSeen = 0;
    for (auto line = begin + 1; line != end; ++line) {
        if (*line == "Send UPS command") {
            ++typedSeen;
            ASSERT_NE(++line, end);
        }
        ASSERT_TRUE(replies.contains(*line)) << *line << "\n" << LogText(log);
        const std::string command = *line;
        ASSERT_NE(++line, end) << command;
        EXPECT_EQ(*line, replies.at(command)) << command << "\n" << LogText(log);
    }
    EXPECT_EQ(typedSeen, TYPED);
    main.close();
}

// "Check Version" with a UPS that answers FWV after its update with a byte
// that is no version: the transfer's own box, then the check's verdict in a
// box of its own that names both versions, the reason under it.
class VersionCheckOnXServerTest : public ServiceWindowOnXServerTest {
protected:
    std::vector<std::string> UpssimArguments() const override {
        std::vector<std::string> arguments = ServiceWindowOnXServerTest::UpssimArguments();
        arguments.insert(arguments.end(), {"--version-after", "\\x07"});
        return arguments;
    }
};

TEST_F(VersionCheckOnXServerTest, AFailedCheckIsSaidInABoxAfterTheTransfersOwn) {
    using namespace ctl;
    DialogWindow window;
    ASSERT_TRUE(StartOnTheServer(window));
    MainWindow& main = window.Window();
    const auto button = [&](int id) { return main.ControlAs<QPushButton>(id); };
    CLogListBox& log = main.LogList();
    // The window's check with a short wait for the restart, as the unit never tells a version.
    constexpr std::chrono::seconds RESTART_WAIT{1};
    DialogProbe(window.Dialog()).SetVersionCheck({false, "", RESTART_WAIT});
    button(IDC_OPEN_DEVICE)->click();
    ASSERT_TRUE(button(IDC_CLOSE_DEVICE)->isEnabled());

    DialogAnswerer answerer(UPS_FIRMWARE);
    button(IDC_UPS_SELECT_FILE)->click();
    ASSERT_TRUE(button(IDC_UPS_UPDATE)->isEnabled());
    main.ControlAs<QCheckBox>(IDC_PROTECT_SECTION)->click();
    main.ControlAs<QCheckBox>(IDC_VERIFY_VERSION)->click();
    button(IDC_UPS_UPDATE)->click();
    ASSERT_TRUE(RunUntil([&] { return answerer.Boxes().size() == 4; }, DEADLINE)) << LogText(log);
    ASSERT_TRUE(RunUntil([&] { return button(IDC_SEND_COMMAND)->isEnabled(); }, DEADLINE));
    EXPECT_EQ(answerer.Boxes()[2], "Firmware Update Successful");
    EXPECT_EQ(answerer.Boxes()[3], "Firmware Version Check Failure: 04.00.07 before the update, none after it");
    EXPECT_TRUE(answerer.Reasons()[3].starts_with("the unit told no firmware version within 1 s after the update"))
        << answerer.Reasons()[3];
    EXPECT_TRUE(Logged(log, "UPS firmware update successful!"));
    main.close();
}

// Two simulated units in one root (hidraw0 and hidraw1, their own product IDs
// and serial numbers); the second drops off at its fifth firmware frame.
class TwoUnitsOnXServerTest : public OnXServerTest {
protected:
    void Arrange() override {
        const std::string root = (m_dir.Path() / "root").string();
        m_first = std::make_unique<UpssimProcess>(
            std::vector<std::string>{"hid", "--root", root, "--index", "0", "--serial-number", "0421"});
        m_second = std::make_unique<UpssimProcess>(std::vector<std::string>{
            "hid", "--root", root, "--index", "1", "--pid", "76", "--serial-number", "0777", "--vanish-at", "5"});
        m_root = std::make_unique<ScopedEnv>("BREVANTOLEMORY_HIDRAW_ROOT", root);
        const std::string vid = std::to_string(CARD_VENDOR_ID);
        m_dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=2\n[DEVICE0]\nVID=" + vid +
                                             "\nPID=75\nMODEL=TR3000\nINTERFACE=HID\n[DEVICE1]\nVID=" + vid +
                                             "\nPID=76\nMODEL=TR3000\nINTERFACE=HID\n");
        m_cwd = std::make_unique<ScopedCurrentDir>(m_dir.Path());
    }

    TempDir m_dir;
    std::unique_ptr<UpssimProcess> m_first;
    std::unique_ptr<UpssimProcess> m_second;
    std::unique_ptr<ScopedEnv> m_root;
    std::unique_ptr<ScopedCurrentDir> m_cwd;
};

TEST_F(TwoUnitsOnXServerTest, EachUnitNamedItsReadingsApartOneThatGoesAwayClosedAndTheSessionKept) {
    using namespace ctl;
    WindowOptions options({QStringLiteral("brevantolemory"), QStringLiteral("--service"), QStringLiteral("-C"),
                           QString::fromStdString(m_dir.Path().string())});
    ASSERT_EQ(options.Apply(), std::nullopt);
    auto window = std::make_unique<DialogWindow>();
    window->Start(options);
    MainWindow& main = window->Window();
    ASSERT_TRUE(RunUntil([&] { return main.windowHandle() != nullptr && main.windowHandle()->isExposed(); }, DEADLINE));
    const auto button = [&](int id) { return main.ControlAs<QPushButton>(id); };
    CLogListBox& log = main.LogList();
    const auto cycle = [&](int readings) {
        button(IDC_BEGIN_AUTO_SEND)->click();
        const bool read = RunUntil([&] { return main.Chart().SampleCount() >= readings; }, DEADLINE);
        button(IDC_STOP_AUTO_SEND)->click();
        EXPECT_TRUE(RunUntil([&] { return button(IDC_BEGIN_AUTO_SEND)->isEnabled(); }, DEADLINE));
        return read;
    };

    // The first unit: named, read, closed; the strip forgets it.
    button(IDC_OPEN_DEVICE)->click();
    ASSERT_TRUE(button(IDC_CLOSE_DEVICE)->isEnabled());
    EXPECT_TRUE(main.windowTitle().contains(QStringLiteral(" \u2014 SN 0421 \u2014 "))) << main.windowTitle().toStdString();
    main.Strip().ChartButton().click();
    ASSERT_TRUE(cycle(2));
    EXPECT_NE(main.Strip().ValueText(StatusStrip::Value::Input), QStringLiteral("Input -"));
    button(IDC_CLOSE_DEVICE)->click();
    ASSERT_TRUE(RunUntil([&] { return button(IDC_OPEN_DEVICE)->isEnabled(); }, DEADLINE));
    EXPECT_EQ(main.Strip().ValueText(StatusStrip::Value::Input), QStringLiteral("Input -"));
    EXPECT_TRUE(main.Strip().ActiveWords().isEmpty());

    // The second: its readings are a line of their own, after a gap.
    const int first = main.Chart().SampleCount();
    main.DeviceCombo().setCurrentIndex(1);
    button(IDC_OPEN_DEVICE)->click();
    ASSERT_TRUE(button(IDC_CLOSE_DEVICE)->isEnabled());
    EXPECT_TRUE(main.windowTitle().contains(QStringLiteral("SN 0777"))) << main.windowTitle().toStdString();
    ASSERT_TRUE(cycle(first + 2));
    EXPECT_EQ(main.Chart().SegmentCount(), 2);
    if (const char* screenshot = std::getenv("BREVANTOLEMORY_SCREENSHOT_UNITS")) {
        main.Chart().grab().save(QString::fromLocal8Bit(screenshot));
    }

    // It drops off during an update: the box says why, and the window shows it closed.
    DialogAnswerer answerer(UPS_FIRMWARE);
    button(IDC_UPS_SELECT_FILE)->click();
    ASSERT_TRUE(button(IDC_UPS_UPDATE)->isEnabled());
    main.ControlAs<QCheckBox>(IDC_PROTECT_SECTION)->click();  // the file's records lie there
    button(IDC_UPS_UPDATE)->click();
    ASSERT_TRUE(RunUntil([&] { return answerer.Boxes().size() == 3; }, DEADLINE)) << LogText(log);
    EXPECT_TRUE(answerer.Boxes()[1].starts_with("Send this firmware to TR3000")) << answerer.Boxes()[1];
    EXPECT_TRUE(answerer.Boxes()[1].ends_with("SN 0777?")) << answerer.Boxes()[1];
    EXPECT_EQ(answerer.Boxes()[2], "Firmware Update Failure");
    EXPECT_TRUE(answerer.Reasons()[2].starts_with("frame 5 at 0x")) << answerer.Reasons()[2];
    EXPECT_NE(answerer.Reasons()[2].find("the device went away"), std::string::npos) << answerer.Reasons()[2];
    ASSERT_TRUE(RunUntil([&] { return button(IDC_OPEN_DEVICE)->isEnabled(); }, DEADLINE)) << LogText(log);
    EXPECT_FALSE(button(IDC_CLOSE_DEVICE)->isEnabled());
    EXPECT_FALSE(button(IDC_SEND_COMMAND)->isEnabled());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Brevantolemory4.0.0.7 for USB Card"));

    // The session's log outlives the window: its header, then every entry.
    const std::filesystem::path kept = window->Session()->File();
    main.close();
    const std::vector<std::string> entries = Entries(*window);
    window.reset();
    std::vector<std::string> lines = Lines(ReadFileBytes(kept));
    ASSERT_GE(lines.size(), 3U);
    EXPECT_TRUE(lines[0].starts_with("# brevantolemory ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("# working folder ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("# unit: ")) << lines[2];
    lines.erase(lines.begin(), lines.begin() + 3);
    EXPECT_EQ(lines, entries);
}

}  // namespace
