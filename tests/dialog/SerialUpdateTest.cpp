#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "NamedCases.h"
#include "TransferPlayer.h"
#include "dialog/AppText.h"
#include "base/ControlIds.h"
#include "base/Crc32.h"
#include "link/PortCall.h"

using namespace ctl;
using namespace transfer_player;

namespace {

using named_cases::PrintTo;

const auto Echo = [](int, const std::string& data) { return std::optional<std::string>(data); };

struct SerialUpdate : public ::testing::Test {
    SerialUpdate() { serial.dialog.SetCheck(IDC_PROTECT_SECTION, false); }

    void WriteImage(const std::vector<std::pair<unsigned, Bytes>>& records) {
        std::vector<Bytes> image;
        for (const auto& [address, data] : records) {
            image.push_back(Record(address, data));
        }
        serial.harness.WriteImage(Image(image));
    }
    // Answers "ICP" with these bytes and presses "Update Firmware".
    void Update(const std::string& readyReply = "FLH") {
        serial.dialog.OnUpsUpdateFirmware();
        ASSERT_EQ(AnswerSerialReadiness(serial.pty, readyReply), "ICP\r");
    }
    long Count(const std::string& line) { return serial.view.Count(line); }

    SerialDialog serial;
};

std::string Frame(unsigned address, const Bytes& data) {
    std::string frame{'\x84', static_cast<char>(address >> 8), static_cast<char>(address & 0xFF), '\x80'};
    return frame + std::string(data.begin(), data.end());
}

TEST_F(SerialUpdate, SendsEchoedFramesAtNineThousandSixHundredBaudAndSkipsTheProtectedRange) {
    const Bytes low = Counting(1, 128), protectedRow = Counting(2, 128), high = Counting(3, 128);
    WriteImage({{0x8000, low}, {0xFB00, protectedRow}, {0x8080, high}});
    EXPECT_EQ(serial.LineSpeed(), 2400);
    Update();
    std::vector<std::string> frames = PlaySerial(serial.pty, [this](int, const std::string& data) {
        EXPECT_EQ(serial.LineSpeed(), 9600);
        return std::optional<std::string>(data);
    });
    serial.dialog.JoinWorkers();
    EXPECT_EQ(frames, (std::vector<std::string>{Frame(0x8000, low), Frame(0x8080, high),
                                                std::string("\x07\x00\x00\x03""EOF", 7)}));
    EXPECT_EQ(Count("Skip a row data block"), 1);
    EXPECT_EQ(Count("Send a row data block"), 2);
    EXPECT_EQ(Count("UPS firmware update successful!"), 1);
    EXPECT_EQ(serial.LineSpeed(), 2400);
    // The handler's closing line comes as soon as the thread has started.
    const std::vector<std::string> log = serial.view.Log();
    const auto completed = std::find(log.begin(), log.end(), "UPS firmware update completed");
    EXPECT_LT(std::find(log.begin(), log.end(), "UPS ready for firmware update"), completed);
    EXPECT_LT(completed, std::find(log.begin(), log.end(), "Send the UPS firmware data OK"));
}

TEST_F(SerialUpdate, ProtectSectionSendsEveryRecord) {
    WriteImage({{0xFB00, Counting(2, 128)}, {0xFF80, Counting(3, 128)}});
    serial.dialog.SetCheck(IDC_PROTECT_SECTION, true);
    Update();
    EXPECT_EQ(PlaySerial(serial.pty, Echo).size(), 3U);
    serial.dialog.JoinWorkers();
    EXPECT_EQ(Count("UPS firmware update successful!"), 1);
}

TEST_F(SerialUpdate, EchoComparedOnlyUpToTheFirstZeroByte) {
    Bytes data = Counting(1, 128);
    data[5] = 0;
    WriteImage({{0x8000, data}});
    Update();
    PlaySerial(serial.pty, [](int, const std::string& sent) {
        std::string echo = sent;
        echo[100] = 'X';  // after the zero byte: not compared
        return std::optional<std::string>(echo);
    });
    serial.dialog.JoinWorkers();
    EXPECT_EQ(Count("UPS firmware update successful!"), 1);
}

TEST_F(SerialUpdate, WrongEchoFailsAndPutsThePortBackToTwoThousandFourHundred) {
    WriteImage({{0x8000, Counting(1, 128)}, {0x8080, Counting(2, 128)}});
    Update();
    const auto wrong = [](int, const std::string& data) { return std::optional<std::string>("X" + data.substr(1)); };
    EXPECT_EQ(PlaySerial(serial.pty, wrong, 1).size(), 1U);
    serial.dialog.JoinWorkers();
    EXPECT_EQ(Count("Send the UPS firmware data Err"), 1);
    EXPECT_EQ(Count("UPS firmware update failure!"), 1);
    EXPECT_EQ(serial.view.Boxes().back().text, "Firmware Update Failure");
    EXPECT_EQ(serial.LineSpeed(), 2400);
    EXPECT_TRUE(serial.pty.Receive(1, std::chrono::milliseconds(50)).empty());
}

TEST_F(SerialUpdate, CancelEndsTheTransferAtTheNextRecord) {
    WriteImage({{0x8000, Counting(1, 128)}, {0x8080, Counting(2, 128)}});
    Update();
    PlaySerial(
        serial.pty,
        [this](int, const std::string& data) {
            serial.dialog.OnCancelUpdate();
            return std::optional<std::string>(data);
        },
        1);
    serial.dialog.JoinWorkers();
    EXPECT_EQ(Count("***User cancel firmware update!!!"), 1);
    EXPECT_EQ(Count("UPS firmware update failure!"), 1);
    EXPECT_EQ(serial.LineSpeed(), 2400);
}

TEST_F(SerialUpdate, ImageThatCannotBeLoadedLeavesThePortAtNineThousandSixHundred) {
    Update();
    serial.dialog.JoinWorkers();
    EXPECT_EQ(Count("Map bin file Error"), 1);
    EXPECT_EQ(Count("UPS firmware update failure!"), 0);
    EXPECT_EQ(serial.LineSpeed(), 9600);
}

// The USB panel has no transfer over RS232: its button starts nothing.
TEST_F(SerialUpdate, TheUsbPanelsUpdateOverRs232IsRefused) {
    WriteImage({{0x8000, Counting(1, 128)}});
    serial.dialog.OnCardUpdateFirmware();
    serial.dialog.JoinWorkers();
    EXPECT_EQ(serial.view.Log().back(), "Please open device first!");
    EXPECT_EQ(ReadFor(serial.pty.Master(), 1, std::chrono::milliseconds(0)), "");  // no "ICP" went out
    EXPECT_EQ(serial.LineSpeed(), 2400);
}

struct NotReadyCase {
    const char* name;
    std::string reply;
    std::vector<std::string> lines;
};

class SerialReadiness : public SerialUpdate, public ::testing::WithParamInterface<NotReadyCase> {};

TEST_P(SerialReadiness, FailsWithAnErrorBox) {
    Update(GetParam().reply);
    serial.dialog.JoinWorkers();
    const auto log = serial.view.Log();
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(GetParam().lines.size()), log.end()),
              GetParam().lines);
    ASSERT_EQ(serial.view.Boxes().size(), 2U);  // the open box, then this one
    EXPECT_EQ(serial.view.Boxes().back().text, "Firmware update check ready error");
    EXPECT_EQ(serial.view.Boxes().back().caption, "ERROR");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SerialReadiness,
    ::testing::Values(NotReadyCase{"Silent",
                                   "",
                                   {"Can't communicate with UPS, please check the RS232 cable connection.",
                                    "UPS no ready for firmware update", "UPS firmware update fault"}},
                      NotReadyCase{"WrongBytes", "NAK", {"UPS no ready for firmware update", "UPS firmware update fault"}}),
    named_cases::ByName());

// An echo that belongs to no frame: the device is out of step, and the
// update fails before the next frame (or the end frame) goes out.
struct OutOfStepCase {
    const char* name;
    std::string readyReply;
    int doubledEcho;   // index of the frame echoed twice; -1 none
    int framesTaken;   // data frames that reach the device
    std::string after;  // what the detail names as the last answer
};


class SerialOutOfStep : public SerialUpdate, public ::testing::WithParamInterface<OutOfStepCase> {};

TEST_P(SerialOutOfStep, FailsBeforeTheNextFrameWithItsReason) {
    const OutOfStepCase& c = GetParam();
    WriteImage({{0x8000, Counting(1, 128)}, {0x8080, Counting(2, 128)}});
    Update(c.readyReply);
    const std::vector<std::string> frames = PlaySerial(
        serial.pty,
        [&c](int index, const std::string& data) {
            return std::optional<std::string>(index == c.doubledEcho ? data + data : data);
        },
        c.framesTaken);
    serial.dialog.JoinWorkers();
    EXPECT_EQ(static_cast<int>(frames.size()), c.framesTaken);
    EXPECT_EQ(serial.pty.Pending(), "");  // neither a further frame nor the end frame
    for (const std::string& frame : frames) {
        EXPECT_EQ(frame.size(), 132U);
    }
    EXPECT_EQ(Count("UPS firmware update failure!"), 1);
    EXPECT_EQ(Count("UPS firmware update successful!"), 0);
    EXPECT_EQ(serial.dialog.LastTransfer().outcome, Outcome::Failed);
    ASSERT_FALSE(serial.view.Details().empty());
    EXPECT_EQ(serial.view.Details().back().rfind("the device is out of step: after " + c.after + " and before ", 0), 0U)
        << serial.view.Details().back();
    EXPECT_EQ(serial.LineSpeed(), 2400);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SerialOutOfStep,
    ::testing::Values(OutOfStepCase{"ExtraEchoOfTheFirstFrame", "FLH", 0, 1, "the echo of frame 1 at 0x8000"},
                      OutOfStepCase{"ExtraEchoOfTheLastFrame", "FLH", 1, 2, "the echo of frame 2 at 0x8080"},
                      OutOfStepCase{"MoreThanTheReadinessAnswer", "FLH\r", -1, 0, "the readiness answer"}),
    named_cases::ByName());

// Rows of the same bytes (erased flash, 0xFF) echo alike: a stray echo of
// one would pass for the next one's, and the next one's own answer (here a
// wrong one) would never be looked at.
TEST_F(SerialUpdate, AStrayEchoNeverPassesForTheNextFramesEcho) {
    const Bytes erased(128, 0xFF);
    WriteImage({{0x8000, erased}, {0x8080, erased}});
    Update();
    const std::vector<std::string> frames = PlaySerial(
        serial.pty,
        [](int index, const std::string& data) {
            return std::optional<std::string>(index == 0 ? data + data : "X" + data.substr(1));
        },
        1);
    serial.dialog.JoinWorkers();
    EXPECT_EQ(frames.size(), 1U);
    EXPECT_EQ(serial.pty.Pending(), "");
    EXPECT_EQ(Count("UPS firmware update failure!"), 1);
    EXPECT_EQ(Count("Send EOF Command OK"), 0);
}

// What the port did to its device, in order, as its hook tells it (from the
// update's worker as well as the test's thread).
class PortCalls {
public:
    PortCallHook Hook() {
        return [this](const PortCall& call) {
            std::lock_guard lock(m_mutex);
            m_kinds.push_back(call.kind);
        };
    }
    std::vector<PortCall::Kind> Kinds() const {
        std::lock_guard lock(m_mutex);
        return m_kinds;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<PortCall::Kind> m_kinds;
};

// Where a settings change or a close followed a write before the output
// queue was seen drained: the positions in the order of calls.
std::vector<std::size_t> ChangesBeforeDrained(const std::vector<PortCall::Kind>& kinds) {
    using K = PortCall::Kind;
    std::vector<std::size_t> faults;
    bool written = false;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == K::Wrote) {
            written = true;
        } else if (kinds[i] == K::Drained) {
            written = false;
        } else if (kinds[i] == K::SetNow || kinds[i] == K::SetAfterDrain || kinds[i] == K::Closed) {
            if (written) {
                faults.push_back(i);
            }
            written = written && kinds[i] != K::Closed;  // the next open starts with nothing written
        }
    }
    return faults;
}

// "ICP\r" written at 2400 baud and the port reopened at 9600, the frames and
// the end frame and the port put back at 2400, then a typed command and
// Close Device: every change of the port waits until what was written left.
TEST_F(SerialUpdate, NoSettingsChangeOrCloseFollowsAWriteBeforeTheQueueDrained) {
    PortCalls calls;
    serial.dialog.SetSerialCallHook(calls.Hook());
    WriteImage({{0x8000, Counting(1, 128)}, {0x8080, Counting(2, 128)}});
    Update();
    EXPECT_EQ(PlaySerial(serial.pty, Echo).size(), 3U);
    serial.dialog.JoinWorkers();
    ASSERT_EQ(Count("UPS firmware update successful!"), 1);

    serial.dialog.SetControlText(IDC_COMMAND_EDIT, "Q1");
    serial.dialog.OnSendCommand();
    EXPECT_EQ(serial.pty.Receive(3), "Q1\r");
    ASSERT_TRUE(serial.pty.Send("(230.0\r"));
    serial.dialog.JoinWorkers();
    ASSERT_TRUE(serial.dialog.LastReply().answered);
    serial.dialog.OnCloseDevice();

    using K = PortCall::Kind;
    const std::vector<K> kinds = calls.Kinds();
    EXPECT_EQ(ChangesBeforeDrained(kinds), std::vector<std::size_t>{});
    // Three closes (for 9600, back to 2400, Close Device), each after a drain,
    // and every settings restore waits for the driver too.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::Closed), 3);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::SetAfterDrain), 3);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::Drained), 3);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::Wrote), 4 + 2 * 132 + 7 + 3);
}

// The fault the check above looks for is one it finds.
TEST(SerialLineOrder, AWriteFollowedByAChangeBeforeItDrainedIsFound) {
    using K = PortCall::Kind;
    EXPECT_EQ(ChangesBeforeDrained({K::SetNow, K::Wrote, K::SetNow, K::Closed, K::SetNow}),
              (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(ChangesBeforeDrained({K::SetNow, K::Wrote, K::Drained, K::SetAfterDrain, K::Closed}),
              std::vector<std::size_t>{});
}

}  // namespace

namespace {

// The production record of an update: which bytes went to the unit.
TEST_F(SerialUpdate, TheResultHoldsTheCrcOfTheFramesSent) {
    WriteImage({{0x8000, Counting(1, 128)}, {0xFB00, Counting(2, 128)}, {0x8080, Counting(3, 128)}});
    Update();
    std::vector<std::string> frames = PlaySerial(serial.pty, Echo);
    serial.dialog.JoinWorkers();
    ASSERT_EQ(frames.size(), 3U);
    frames.pop_back();  // the end frame is no data frame
    const TransferResult result = serial.dialog.LastTransfer();
    EXPECT_EQ(result.framesSent, 2U);
    EXPECT_EQ(result.sentCrc32, Crc32::Of(frames[0] + frames[1]));
}

}  // namespace
