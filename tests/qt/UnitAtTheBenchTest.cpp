// The window at the bench: which unit is open is named in the title, the
// log and the saved log's header, and what the window shows of a unit goes
// with it; a unit that goes away leaves the window closed; failure boxes
// carry the reason the log gives; an update is confirmed with what it sends.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dialog/ExchangeReport.h"
#include "CycleReadings.h"
#include "DialogAnswerer.h"
#include "ServiceWindowFixture.h"
#include "base/Crc32.h"
#include "qt/CycleChart.h"
#include "qt/StatusStrip.h"
#include "qt/UpdateStatus.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace transfer_player;

namespace {

constexpr std::chrono::seconds DEADLINE{20};
const std::string UPS_FIRMWARE = TEST_DATA_DIR "/firmware/ups-f9e0.s19";
const QString CAPTION = QStringLiteral("Brevantolemory4.0.0.7 for USB Card");
const QString DASH = QStringLiteral(" \u2014 ");

// The first logged line that starts with `start`, empty when none does.
std::string LineStartingWith(const CLogListBox& log, const std::string& start) {
    for (int i = 0; i < log.Count(); ++i) {
        if (log.Line(i).starts_with(start)) {
            return log.Line(i);
        }
    }
    return {};
}

std::string LogText(const CLogListBox& log) {
    std::string text;
    for (int i = 0; i < log.Count(); ++i) {
        text += log.Line(i) + '\n';
    }
    return text;
}

// Decoded Q1 readings, shown as a cycle's replies would be, at `at` and the
// seconds after it.
void ShowReadings(MainWindow& window, std::chrono::system_clock::time_point at, int count) {
    const Event q1 = ExchangeOf("Q1", true, "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r");
    for (int i = 0; i < count; ++i) {
        Event reading = q1;
        reading.wallTime = at + std::chrono::seconds(i);
        window.ShowStatus(reading);
    }
}

class UnitAtTheBenchTest : public ServiceWindowFixture {
protected:
    std::string HidNode() const { return (m_root.Path() / "dev" / "hidraw0").string(); }
    bool ShowsClosed() {
        return Button(ctl::IDC_OPEN_DEVICE)->isEnabled() && !Button(ctl::IDC_CLOSE_DEVICE)->isEnabled() &&
               !Button(ctl::IDC_SEND_COMMAND)->isEnabled();
    }
    void ExpectClosedAfter(int entry, const std::function<void()>& goAway, const std::string& reason) {
        Open(entry);
        goAway();
        ASSERT_TRUE(RunUntil([&] { return ShowsClosed(); }, DEADLINE));
        const std::string gone = LineStartingWith(Log(), "TR3000 - ");
        EXPECT_NE(gone.find(": the device went away "), std::string::npos) << gone;
        EXPECT_NE(gone.find(reason), std::string::npos) << gone;
        EXPECT_TRUE(gone.ends_with("; it is closed")) << gone;
        EXPECT_EQ(Window().windowTitle(), CAPTION);
        EXPECT_FALSE(Dialog().OpenUnit().has_value());
        // The next command is refused as for a closed unit, not failed on the wire.
        Dialog().OnSendCommand();
        EXPECT_TRUE(Logged(Log(), "Please open device first!"));
    }
};

TEST_F(UnitAtTheBenchTest, TheOpenUnitIsNamedAndWhatIsShownOfItGoesWithIt) {
    using namespace ctl;
    EXPECT_EQ(Window().windowTitle(), CAPTION);
    Open(0);
    EXPECT_EQ(Window().windowTitle(), QStringLiteral("TR3000") + DASH + QString::fromStdString(HidNode()) + DASH + CAPTION);
    EXPECT_TRUE(Logged(Log(), "Opened TR3000 - " + HidNode()));

    const auto start = std::chrono::system_clock::now();
    ShowReadings(Window(), start, 3);
    ASSERT_TRUE(RunUntil([&] { return !Window().Strip().ActiveWords().isEmpty(); }, DEADLINE));
    Button(IDC_CLOSE_DEVICE)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(Window().windowTitle(), CAPTION);
    EXPECT_EQ(Window().Strip().ValueText(StatusStrip::Value::Input), QStringLiteral("Input -"));
    EXPECT_TRUE(Window().Strip().ActiveWords().isEmpty());

    // Another unit: its readings are a new piece of line, after a gap.
    Open(1);
    const QString port = QStringLiteral("COM1 (") + QString::fromStdString(m_pty.SlavePath()) + QLatin1Char(')');
    EXPECT_EQ(Window().windowTitle(), QStringLiteral("TR3000") + DASH + port + DASH + CAPTION);
    ShowReadings(Window(), start + 10s, 2);
    EXPECT_EQ(Window().Chart().SampleCount(), 5);
    EXPECT_EQ(Window().Chart().SegmentCount(), 2);

    // A saved log says which unit and when, before the entries.
    const fs::path saved = m_dir.Path() / "saved.txt";
    ASSERT_TRUE(Window().SaveLogTo(QString::fromStdString(saved.string())));
    std::ifstream in(saved);
    std::string first;
    std::string second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_TRUE(first.starts_with("# brevantolemory ")) << first;
    EXPECT_NE(first.find(", log saved 20"), std::string::npos) << first;
    EXPECT_EQ(second, "# unit: TR3000 - COM1 (" + m_pty.SlavePath() + ")");
}

// However it goes (unplugged, its node taken away, the other end of its line
// closed), a unit that goes away leaves the window closed, and the log says so.
TEST_F(UnitAtTheBenchTest, AHidUnitUnpluggedLeavesTheWindowClosed) {
    ExpectClosedAfter(0, [this] { m_device->Unplug(); }, "(it hung up)");
}

TEST_F(UnitAtTheBenchTest, AHidUnitWhoseNodeIsRemovedLeavesTheWindowClosed) {
    ExpectClosedAfter(0, [this] { fs::remove(HidNode()); }, " was removed)");
}

TEST_F(UnitAtTheBenchTest, ASerialUnitWhoseLineHangsUpLeavesTheWindowClosed) {
    ExpectClosedAfter(1, [this] { m_pty.CloseMaster(); }, "(it hung up)");
}

// The cycle ends first: its thread says it stopped, then the unit is closed.
TEST_F(UnitAtTheBenchTest, ACycleWhoseUnitGoesAwayEndsAndTheWindowCloses) {
    using namespace ctl;
    Open(0);
    Button(IDC_BEGIN_AUTO_SEND)->click();
    ASSERT_TRUE(RunUntil([&] { return Button(IDC_STOP_AUTO_SEND)->isEnabled(); }, DEADLINE));
    m_device->Unplug();
    ASSERT_TRUE(RunUntil([&] { return ShowsClosed() && !Button(IDC_BEGIN_AUTO_SEND)->isEnabled(); }, DEADLINE));
    EXPECT_TRUE(Logged(Log(), "The auto send command thread Eixt!"));
    EXPECT_FALSE(Button(IDC_STOP_AUTO_SEND)->isEnabled());
    EXPECT_NE(LineStartingWith(Log(), "TR3000 - ").find("the device went away"), std::string::npos);
}

// The box keeps its text and carries, under it, the detail the log gives.
TEST_F(UnitAtTheBenchTest, FailureBoxesCarryTheReasonTheLogGives) {
    using namespace ctl;
    Open(0);
    DialogAnswerer answerer(UPS_FIRMWARE);

    // tmp.txt cannot be written where it belongs: the box names it and why.
    fs::create_directory(m_dir.Path() / "tmp.txt");
    Button(IDC_UPS_SELECT_FILE)->click();
    ASSERT_EQ(answerer.Boxes().size(), 1U);
    EXPECT_EQ(answerer.Boxes()[0], "TXT File Write Error !");
    EXPECT_EQ(answerer.Reasons()[0], (fs::current_path() / "tmp.txt").string() + " is not a regular file");
    fs::remove(m_dir.Path() / "tmp.txt");

    // A device that refuses the readiness question.
    WriteImage(4);
    std::thread refusing([&] { AnswerHidReadiness(*m_device, {"NAK\r", "NAK\r", "NAK\r"}); });
    Dialog().OnUpsUpdateFirmware();
    ASSERT_TRUE(RunUntil([&] { return answerer.Boxes().size() == 2; }, DEADLINE));
    refusing.join();
    EXPECT_EQ(answerer.Boxes()[1], "Firmware update check ready error");
    EXPECT_FALSE(answerer.Reasons()[1].empty());
    EXPECT_TRUE(Logged(Log(), answerer.Reasons()[1])) << answerer.Reasons()[1];
    ASSERT_TRUE(RunUntil([&] { return !Dialog().UpdateRunning(); }, DEADLINE));

    // A device that stops answering at its fifth frame.
    std::thread silent([&] {
        AnswerHidReadiness(*m_device, {"FLH\r"});
        PlayHid(*m_device, [](int index, const Bytes&) -> std::optional<std::string> {
            return index < 4 ? std::optional<std::string>("\r") : std::nullopt;
        }, 5);
    });
    Dialog().OnUpsUpdateFirmware();
    ASSERT_TRUE(RunUntil([&] { return answerer.Boxes().size() == 3; }, DEADLINE));
    silent.join();
    EXPECT_EQ(answerer.Boxes()[2], "Firmware Update Failure");
    EXPECT_TRUE(answerer.Reasons()[2].starts_with("frame 5 at 0x")) << answerer.Reasons()[2];
    EXPECT_TRUE(Logged(Log(), answerer.Reasons()[2])) << answerer.Reasons()[2];
    EXPECT_TRUE(Logged(Log(), "Update finished 75 %!"));  // frame 5 is the third record's
    ASSERT_TRUE(RunUntil([&] { return !Dialog().UpdateRunning(); }, DEADLINE));
}

// What is asked before an update: the file and what goes of it, checked
// against what the device then received, and the unit that receives it.
TEST_F(UnitAtTheBenchTest, AnUpdateIsConfirmedWithWhatItSendsToWhichUnit) {
    using namespace ctl;
    Open(0);
    DialogAnswerer answerer(UPS_FIRMWARE);
    Button(IDC_UPS_SELECT_FILE)->click();
    ASSERT_TRUE(Button(IDC_UPS_UPDATE)->isEnabled());
    // Every record of this file lies at or above 0xF9E0: the protected ones go too.
    Window().ControlAs<QAbstractButton>(IDC_PROTECT_SECTION)->click();
    std::vector<Bytes> frames;
    std::thread ups([&] {
        AnswerHidReadiness(*m_device, {"FLH\r"});
        frames = PlayHid(*m_device, Acknowledge);
    });
    Button(IDC_UPS_UPDATE)->click();
    const bool ended = RunUntil([&] { return answerer.Boxes().size() == 3; }, DEADLINE);
    ups.join();
    ASSERT_TRUE(ended) << LogText(Log());
    EXPECT_EQ(answerer.Boxes()[1], "Send this firmware to " + Window().UnitText().toStdString() + "?");
    EXPECT_EQ(answerer.Boxes()[2], "Firmware Update Successful");
    ASSERT_GE(frames.size(), 2U);
    std::string sent;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        sent.append(frames[i].begin(), frames[i].end());
    }
    const std::string& summary = answerer.Reasons()[1];
    for (const std::string& part :
         {std::string("File: ") + UPS_FIRMWARE, std::string("S0 header: \"HDR\""), std::string("Records: S0 1, S1 10, S9 1"),
          std::string("Data: 160 bytes at 0xF9E0-0xFA7F"),
          "in " + std::to_string(frames.size() - 1) + " frames (" + std::to_string(sent.size()) + " bytes, CRC-32 " +
              Crc32::Text(Crc32::Of(sent)) + ")"}) {
        EXPECT_NE(summary.find(part), std::string::npos) << part << "\n" << summary;
    }
    EXPECT_EQ(summary.find("tmp.bin is not"), std::string::npos) << summary;
    EXPECT_TRUE(Logged(Log(), "Firmware update of TR3000 - " + HidNode() + " confirmed:"));
    // The result stays with its frames and the unit's name until the next update.
    ASSERT_TRUE(RunUntil([&] { return Window().UpdateLine().text().contains(QLatin1String(" succeeded at ")); }, DEADLINE));
    const QString result = Window().UpdateLine().text();
    EXPECT_TRUE(result.startsWith(QStringLiteral("UPS firmware update of ") + Window().UnitText() + QStringLiteral(" succeeded at ")))
        << result.toStdString();
    EXPECT_TRUE(result.endsWith(QStringLiteral(", %1 of %1 frames sent").arg(frames.size() - 1))) << result.toStdString();
}

// Answered No, nothing goes to the unit; a tmp.bin changed since its
// preparation is told in the summary.
TEST_F(UnitAtTheBenchTest, AnUpdateNotConfirmedSendsNothing) {
    using namespace ctl;
    Open(0);
    {
        const DialogAnswerer answerer(UPS_FIRMWARE);
        Button(IDC_UPS_SELECT_FILE)->click();
        // The file's records lie in the protected section: without it nothing would be asked.
        Window().ControlAs<QAbstractButton>(IDC_PROTECT_SECTION)->click();
    }
    WriteImage(3);
    QString summary;
    const ShowWatcher no([&summary](QWidget* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            summary = box->informativeText();
            WhenIdle([box] { box->button(QMessageBox::No)->click(); });
        }
    });
    Button(IDC_UPS_UPDATE)->click();
    EXPECT_TRUE(summary.contains(QLatin1String("tmp.bin is not what this file makes now"))) << summary.toStdString();
    EXPECT_FALSE(Dialog().UpdateRunning());
    EXPECT_TRUE(m_device->Pending().empty());
    EXPECT_TRUE(Logged(Log(), "The update to TR3000 - " + HidNode() + " was not started: it was not confirmed"));
}

// An update that would send no row is not asked about: it is told, with OK
// alone, and does not start.
TEST_F(UnitAtTheBenchTest, AnUpdateThatWouldSendNothingIsToldAndNotStarted) {
    using namespace ctl;
    Open(0);
    DialogAnswerer answerer(UPS_FIRMWARE);
    Button(IDC_UPS_SELECT_FILE)->click();
    ASSERT_TRUE(Button(IDC_UPS_UPDATE)->isEnabled());
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    const ShowWatcher look([&](QWidget* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            icon = box->icon();
            buttons = box->standardButtons();
        }
    });
    Button(IDC_UPS_UPDATE)->click();
    ASSERT_EQ(answerer.Boxes().size(), 1U);
    EXPECT_EQ(answerer.Boxes()[0], "This firmware sends nothing to " + Window().UnitText().toStdString() +
                                       ": the update is not started.");
    EXPECT_NE(answerer.Reasons()[0].find("Sends no row: the update does not start"), std::string::npos)
        << answerer.Reasons()[0];
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_FALSE(Dialog().UpdateRunning());
    EXPECT_TRUE(m_device->Pending().empty());
    EXPECT_TRUE(Logged(Log(), "The update to TR3000 - " + HidNode() + " was not started: it would send no row"));
}

}  // namespace
