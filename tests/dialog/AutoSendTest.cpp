/*
 * Runs the automatic send cycle of the dialog against a pseudo terminal or a simulated HID unit
 * and checks what reaches the wire, the on-screen log, the details and UPSlog.txt. The cycle runs
 * on a worker thread, so a test waits for a log line or for bytes on the wire before its next
 * step, and calls JoinWorkers before it reads final results. A fixed clock makes the time lines
 * comparable byte for byte. TickOnly chooses the commands; without it, Q1 alone is sent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "SessionBench.h"
#include "ScopedEnv.h"
#include "UpssimProcess.h"
#include "dialog/AppText.h"
#include "base/ControlIds.h"

using namespace ctl;

namespace {

// Month, day, minute and second have one digit each, so the expected lines also show that no
// leading zeros are written: 14:05:09 becomes 14:5:9.
std::tm FixedTime() { return LocalTime(2012, 3, 3, 14, 5, 9); }

// The test log ends its lines with CR alone. These texts frame every cycle in the file, and what
// lies between them is the exchanges.
const std::string BEGIN_LINE = "\rTest Begin Time: 2012/3/3 14:5:9----------------------\r\r";
const std::string FINISH_LINE = "\r\rTest Finish Time: 2012/3/3 14:5:9----------------------\r";
// Compared byte for byte with the log, so the spelling has to stay as the dialog writes it.
const std::string EXIT_LINE = "The auto send command thread Eixt!";

// Drops what was logged before the first match, such as the lines of opening the device. If the
// line is absent the result is empty, which fails the comparison that follows.
std::vector<std::string> LinesFrom(const std::vector<std::string>& log, const std::string& first) {
    auto it = std::find(log.begin(), log.end(), first);
    return std::vector<std::string>(it, log.end());
}

// Sets all thirteen boxes, not just the listed ones, because Q1 is already ticked at start-up and
// would otherwise be sent too.
void TickOnly(CTestDlg& dialog, const std::vector<int>& ticked) {
    for (int id : {IDC_CHK_Q1, IDC_CHK_LF, IDC_CHK_BL, IDC_CHK_V, IDC_CHK_V2, IDC_CHK_V3, IDC_CHK_BTUN, IDC_CHK_SI,
                   IDC_CHK_BRR, IDC_CHK_UAS, IDC_CHK_CF, IDC_CHK_CF2, IDC_CHK_FWV}) {
        dialog.SetCheck(id, std::find(ticked.begin(), ticked.end(), id) != ticked.end());
    }
}

TEST(AutoSendTest, NoBoxTickedWritesOnlyTheTimeLines) {
    SerialDialog serial;
    serial.dialog.SetClock(FixedTime);
    TickOnly(serial.dialog, {});
    serial.dialog.OnBeginAutoSend();
    // Stopping only after the thread has logged its first line fixes the order of the two threads'
    // lines compared below.
    ASSERT_TRUE(serial.view.WaitForLine("Send UPS command in auto thread"));
    serial.dialog.OnStopAutoSend();
    ASSERT_TRUE(serial.view.WaitForLine(LOG_SEPARATOR + std::string()) && serial.view.WaitForLine(EXIT_LINE));
    serial.dialog.JoinWorkers();

    EXPECT_EQ(LinesFrom(serial.view.Log(), "Begin Auto Send UPS command"),
              (std::vector<std::string>{"Begin Auto Send UPS command", LOG_SEPARATOR, "Send UPS command in auto thread",
                                        "Stop auto send UPS command", EXIT_LINE, LOG_SEPARATOR}));
    EXPECT_EQ(ReadFileBytes(serial.harness.dir.Path() / "UPSlog.txt"), BEGIN_LINE + FINISH_LINE);
    // Nothing may have gone out on the line either; 50 ms is allowed for a stray byte to arrive.
    EXPECT_TRUE(serial.pty.Receive(1, std::chrono::milliseconds(50)).empty());
}

TEST(AutoSendTest, StopDuringAnExchangeLetsItCompleteAndLogsEveryByte) {
    SerialDialog serial;
    serial.dialog.SetClock(FixedTime);
    serial.dialog.OnBeginAutoSend();  // Q1 alone is ticked at start-up
    ASSERT_EQ(serial.pty.Receive(3), "Q1\r");
    ASSERT_TRUE(serial.pty.Send("(A\r"));
    // The second Q1 shows that the first exchange is over and another is under way, so the stop
    // falls inside an exchange.
    ASSERT_EQ(serial.pty.Receive(3), "Q1\r");
    serial.dialog.OnStopAutoSend();
    // The answer is sent only after the stop, so its line must follow the stop line in the log,
    // and both it and its command must still reach the file.
    ASSERT_TRUE(serial.pty.Send("(B\r"));
    ASSERT_TRUE(serial.view.WaitForLine(EXIT_LINE));
    serial.dialog.JoinWorkers();

    EXPECT_EQ(LinesFrom(serial.view.Log(), "Send UPS command in auto thread"),
              (std::vector<std::string>{"Send UPS command in auto thread", "Q1", "(A\r", "Q1",
                                        "Stop auto send UPS command", "(B\r", EXIT_LINE, LOG_SEPARATOR}));
    EXPECT_EQ(ReadFileBytes(serial.harness.dir.Path() / "UPSlog.txt"),
              BEGIN_LINE + "Q1\r(A\r" + "Q1\r(B\r" + FINISH_LINE);
    EXPECT_TRUE(serial.pty.Receive(1, std::chrono::milliseconds(50)).empty());
}

TEST(AutoSendTest, ControlsAreSwitchedAtTheStartAndTheEndOfTheCycle) {
    SerialDialog serial;
    TickOnly(serial.dialog, {});
    // Forgets the calls made while the dialog was set up, so that the first one recorded belongs
    // to Begin Auto Send.
    serial.view.ClearEnableCalls();
    serial.dialog.OnBeginAutoSend();
    ASSERT_TRUE(serial.view.WaitForLine("Send UPS command in auto thread"));
    serial.dialog.OnStopAutoSend();
    ASSERT_TRUE(serial.view.WaitForLine(EXIT_LINE));
    serial.dialog.JoinWorkers();
    // Stop Auto Send and the thread's end each switch their own controls in
    // their own order; this view records the worker's calls on the worker's
    // thread, so the two may interleave.
    const std::vector<int> stopIds{1028, 1053};
    std::vector<std::pair<int, bool>> start, stop, end;
    for (const auto& call : serial.view.EnableCalls()) {
        // The first seven calls are the start, by position, because 1028 and 1053 occur there too,
        // being disabled. After that the id decides: those two belong to the stop and the rest to
        // the end of the thread.
        auto& part = start.size() < 7                                                       ? start
                     : std::find(stopIds.begin(), stopIds.end(), call.id) != stopIds.end() ? stop
                                                                                           : end;
        part.emplace_back(call.id, call.enable);
    }
    EXPECT_EQ(start, (std::vector<std::pair<int, bool>>{{1024, false}, {1025, true}, {1037, false}, {1028, false},
                                                         {1053, false}, {1036, false}, {1052, false}}));
    EXPECT_EQ(stop, (std::vector<std::pair<int, bool>>{{1028, true}, {1053, true}}));
    EXPECT_EQ(end, (std::vector<std::pair<int, bool>>{{1024, true}, {1025, false}, {1036, false}, {1037, true}}));
}

TEST(AutoSendTest, SilentSerialUpsLogsWriteReportErrorAndKeepsTheCommandInTheFile) {
    SerialDialog serial;
    serial.dialog.SetClock(FixedTime);
    serial.dialog.OnBeginAutoSend();
    // Longer than the 2 s an exchange waits for its CR, so the line has time to appear.
    ASSERT_TRUE(serial.view.WaitForLine("Write Report Error", std::chrono::seconds(5)));
    serial.dialog.OnStopAutoSend();
    serial.dialog.JoinWorkers();
    const std::string file = ReadFileBytes(serial.harness.dir.Path() / "UPSlog.txt");
    // Only the beginning and the end are compared: how many exchanges fit in before the stop
    // depends on timing.
    EXPECT_EQ(file.substr(0, BEGIN_LINE.size() + 3), BEGIN_LINE + "Q1\r");
    EXPECT_EQ(file.substr(file.size() - FINISH_LINE.size()), FINISH_LINE);
    EXPECT_EQ(file.find("\n"), std::string::npos);
}

// A cable that returns every command, and a line that takes none: neither
// is an answer, and the file holds only the commands that went out.
TEST(AutoSendTest, AnEchoIsNoAnswerAndACommandNotTakenStaysOutOfTheFile) {
    // Both cases log the same line, Write Report Error, and differ only in the detail and in
    // whether the command reaches the file.
    struct Case {
        bool loopback;  // else the line takes nothing
        std::string commands;  // what each exchange leaves between the time lines
        std::string detail;    // how the detail begins
    };
    for (const Case& c : {Case{true, "Q1\r", "what came back, \"Q1\\r\", is the command's own echo, not an answer"},
                          Case{false, "", "\"Q1\\r\" could not be written: the line stopped taking bytes"}}) {
        SCOPED_TRACE(c.loopback ? "loopback" : "stalled");
        SerialDialog serial;
        serial.dialog.SetClock(FixedTime);
        if (!c.loopback) {
            // Suspends output on the line, so the write itself stalls and no byte of the command
            // leaves.
            ASSERT_EQ(0, tcflow(serial.line.Get(), TCOOFF));
        }
        serial.dialog.OnBeginAutoSend();
        if (c.loopback) {
            ASSERT_EQ(serial.pty.Receive(3), "Q1\r");
            // Only the first command is echoed. A later one meets silence, which leaves the same
            // bytes in the file: the command and no answer.
            ASSERT_TRUE(serial.pty.Send("Q1\r"));
        }
        ASSERT_TRUE(serial.view.WaitForLine("Write Report Error", std::chrono::seconds(5)));
        serial.dialog.OnStopAutoSend();
        serial.dialog.JoinWorkers();
        // Between the time lines: the command once per exchange (the one the
        // stop let finish included), and no answer.
        const std::string file = ReadFileBytes(serial.harness.dir.Path() / "UPSlog.txt");
        ASSERT_GE(file.size(), BEGIN_LINE.size() + FINISH_LINE.size());
        EXPECT_EQ(file.substr(0, BEGIN_LINE.size()), BEGIN_LINE);
        EXPECT_EQ(file.substr(file.size() - FINISH_LINE.size()), FINISH_LINE);
        const std::string between =
            file.substr(BEGIN_LINE.size(), file.size() - BEGIN_LINE.size() - FINISH_LINE.size());
        // Checked apart from the loop below, which compares nothing when the text between the time
        // lines is empty.
        EXPECT_EQ(between.empty(), c.commands.empty()) << between;
        // Steps through the text one command at a time, 3 bytes for Q1 and its CR; a leftover
        // piece fails the comparison. The test for an empty command is needed because a step of
        // zero would never end.
        for (std::size_t at = 0; !c.commands.empty() && at < between.size(); at += c.commands.size()) {
            EXPECT_EQ(between.substr(at, c.commands.size()), c.commands) << between;
        }
        EXPECT_EQ(serial.dialog.LastCycle().answered, 0);
        ASSERT_FALSE(serial.view.Details().empty());
        // The first detail is the one of the first exchange; only its beginning is compared.
        EXPECT_EQ(serial.view.Details().front().rfind(c.detail, 0), 0U) << serial.view.Details().front();
        // Lets output flow again before the line is closed at the end of the pass.
        ASSERT_EQ(0, tcflow(serial.line.Get(), TCOON));
    }
}

TEST(AutoSendTest, SecondRunEmptiesTheLogFile) {
    SerialDialog serial;
    serial.dialog.OnBeginAutoSend();
    ASSERT_EQ(serial.pty.Receive(3), "Q1\r");
    // Stopping before the answer is sent keeps the first run to a single exchange.
    serial.dialog.OnStopAutoSend();
    ASSERT_TRUE(serial.pty.Send("(FIRST\r"));
    serial.dialog.JoinWorkers();
    ASSERT_NE(ReadFileBytes(serial.harness.dir.Path() / "UPSlog.txt").find("(FIRST\r"), std::string::npos);

    TickOnly(serial.dialog, {});
    serial.dialog.OnBeginAutoSend();
    // The first run's line is still in the log, so waiting for the line alone would succeed at
    // once; the second occurrence shows that the new thread has started.
    ASSERT_TRUE(serial.view.WaitForLog([](const std::vector<std::string>& log) {
        return std::count(log.begin(), log.end(), "Send UPS command in auto thread") == 2;
    }));
    serial.dialog.OnStopAutoSend();
    serial.dialog.JoinWorkers();
    EXPECT_EQ(ReadFileBytes(serial.harness.dir.Path() / "UPSlog.txt").find("(FIRST"), std::string::npos);
}

TEST(AutoSendTest, SecondBeginWhileRunningStartsNoSecondThread) {
    SerialDialog serial;
    TickOnly(serial.dialog, {});
    serial.dialog.OnBeginAutoSend();
    // Called straight after the first, without waiting for the thread's line, so the refusal
    // cannot depend on the thread having got that far.
    serial.dialog.OnBeginAutoSend();
    ASSERT_TRUE(serial.view.WaitForLine("Send UPS command in auto thread"));
    serial.dialog.OnStopAutoSend();
    serial.dialog.JoinWorkers();
    const std::vector<std::string> log = serial.view.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Send UPS command in auto thread"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), EXIT_LINE), 1);
}

// JoinWorkers is not called on purpose: the file is read as soon as OnSysCommand returns, so
// closing must itself wait for the exchange in flight and for the finish line.
TEST(AutoSendTest, ClosingDuringACycleWritesTheFinishLineBeforeTheDialogGoes) {
    SerialDialog serial;
    serial.dialog.SetClock(FixedTime);
    serial.dialog.OnBeginAutoSend();
    ASSERT_EQ(serial.pty.Receive(3), "Q1\r");
    EXPECT_TRUE(serial.dialog.OnSysCommand(SC_CLOSE));
    const std::string file = ReadFileBytes(serial.harness.dir.Path() / "UPSlog.txt");
    EXPECT_EQ(file.substr(file.size() - FINISH_LINE.size()), FINISH_LINE);
}

TEST(AutoSendTest, TypedCommandDuringACycleNeverInterleavesOnTheWire) {
    SerialDialog serial;
    serial.dialog.OnBeginAutoSend();
    ASSERT_EQ(serial.pty.Receive(3), "Q1\r");
    // The cycle holds the link until its answer comes; the typed command waits for it.
    std::thread device([&serial] { EXPECT_TRUE(serial.pty.Send("(A\r")); });
    // The answer comes from another thread because OnSendCommand may hold this one until the link
    // is free.
    serial.dialog.SetControlText(IDC_COMMAND_EDIT, "V");
    serial.dialog.OnSendCommand();
    device.join();
    // The typed command must be the very next thing on the wire: another Q1 from the cycle in
    // front of it would fail here.
    EXPECT_EQ(serial.pty.Receive(2), "V\r");
    ASSERT_TRUE(serial.pty.Send("(V 1\r"));
    ASSERT_TRUE(serial.view.WaitForLine("(V 1\r"));
    serial.dialog.OnStopAutoSend();
    serial.dialog.JoinWorkers();
    // In the log too: the typed command and its reply after the cycle's.
    const std::vector<std::string> log = LinesFrom(serial.view.Log(), "Q1");
    // Takes at most five lines, so a shorter log gives a failed comparison instead of reading past
    // its end.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + std::min<std::size_t>(log.size(), 5)),
              (std::vector<std::string>{"Q1", "(A\r", "Send UPS command", "V", "(V 1\r"}));
}

// The device is configured but OnOpenDevice is never called, so the refusal is the whole log and
// no thread starts.
TEST(AutoSendTest, NoOpenDeviceRefusesTheCycle) {
    DialogHarness harness({ComEntry("TR3000", "COM1")});
    harness.dialog->OnBeginAutoSend();
    EXPECT_EQ(harness.view.Log(), std::vector<std::string>{"Please open device first!"});
}

TEST(AutoSendTest, HidCycleLogsAndFilesWholeRepliesOverShortReports) {
    UpssimProcess sim({"hid"});
    // Has to be set before OnOpenDevice, so that the dialog looks for the device in the
    // simulator's folder.
    ScopedEnv root("BREVANTOLEMORY_HIDRAW_ROOT", sim.FirstLine());
    DialogHarness harness({HidEntry("TR3000", CARD_VENDOR_ID, 75)});
    harness.dialog->OnOpenDevice();
    ASSERT_EQ(harness.dialog->LinkModeValue(), LINK_HID);
    harness.dialog->SetClock(FixedTime);
    harness.dialog->OnBeginAutoSend();
    // The 47-byte Q1 answer spans six 8-byte reports; every command gets all of it.
    const std::string q1 = "(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\r";
    // Two complete answers are needed because the file check below compares two whole exchanges.
    ASSERT_TRUE(harness.view.WaitForLog([&q1](const std::vector<std::string>& log) {
        return std::count(log.begin(), log.end(), q1) >= 2;
    }));
    harness.dialog->OnStopAutoSend();
    harness.dialog->JoinWorkers();
    const std::vector<std::string> log = harness.view.Log();
    const std::vector<std::string> exchanges = LinesFrom(log, "Send UPS command in auto thread");
    // Starts after the thread's own line and goes by pairs of command and reply. It ends at the
    // first line that is not Q1, because the stop line may fall anywhere among the last ones.
    for (std::size_t i = 1; i + 1 < exchanges.size() && exchanges[i] == "Q1"; i += 2) {
        EXPECT_EQ(exchanges[i + 1], q1);
    }
    const std::string file = ReadFileBytes(harness.dir.Path() / "UPSlog.txt");
    // The length covers two exchanges of 3 + 47 bytes each behind the begin line; whatever
    // followed until the stop is left out.
    EXPECT_EQ(file.substr(0, BEGIN_LINE.size() + 3 + q1.size() * 2 + 3), BEGIN_LINE + "Q1\r" + q1 + "Q1\r" + q1);
}

// A folder, or a FIFO nobody reads (which an open would wait on), in the
// test log's place.
TEST(AutoSendTest, ATestLogThatCannotBeCreatedIsToldAndTheCycleFails) {
    // Either one must be recognised before it is opened for writing. The thread's line still
    // appears, so the cycle runs without its file, but its outcome is Failed.
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        SerialDialog serial;
        const std::filesystem::path log = serial.harness.dir.Path() / "UPSlog.txt";
        if (fifo) {
            ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
        } else {
            std::filesystem::create_directory(log);
        }
        TickOnly(serial.dialog, {});
        serial.dialog.OnBeginAutoSend();
        ASSERT_TRUE(serial.view.WaitForLine("Send UPS command in auto thread"));
        serial.dialog.OnStopAutoSend();
        serial.dialog.JoinWorkers();
        EXPECT_EQ(serial.view.Details().back(), "UPSlog.txt is not a regular file; the cycle logs to this list only");
        EXPECT_FALSE(serial.dialog.LastCycle().testLogCreated);
        EXPECT_EQ(serial.view.Results().back().outcome, Outcome::Failed);
    }
}

TEST(AutoSendTest, TheTestLogNeverFollowsASymbolicLink) {
    SerialDialog serial;
    const std::filesystem::path elsewhere = serial.harness.dir.Write("elsewhere.txt", "keep me");
    // The link leads to an existing file with known content, so writing through it or emptying it
    // would show.
    std::filesystem::create_symlink(elsewhere, serial.harness.dir.Path() / "UPSlog.txt");
    TickOnly(serial.dialog, {});
    serial.dialog.OnBeginAutoSend();
    ASSERT_TRUE(serial.view.WaitForLine("Send UPS command in auto thread"));
    serial.dialog.OnStopAutoSend();
    serial.dialog.JoinWorkers();
    EXPECT_EQ(ReadFileBytes(elsewhere), "keep me");
    EXPECT_EQ(serial.view.Details().back(), "UPSlog.txt is a symbolic link; it is not followed; the cycle logs to this list only");
}

TEST(AutoSendTest, ACycleWithoutAnyReplyEndsWithNoAnswer) {
    SerialDialog serial;
    serial.dialog.OnBeginAutoSend();  // Q1 alone; the UPS stays silent
    ASSERT_EQ(serial.pty.Receive(3), "Q1\r");
    // Lets the first exchange run out before the stop, so the cycle ends with a failure already
    // recorded rather than one still pending.
    ASSERT_TRUE(serial.view.WaitForLine("Write Report Error"));
    serial.dialog.OnStopAutoSend();
    serial.dialog.JoinWorkers();
    EXPECT_EQ(serial.view.Details().back(), "no CR within 2 s; nothing came");
    EXPECT_EQ(serial.dialog.LastCycle().answered, 0);
    // Silence has its own outcome: NoAnswer, where a test log that cannot be created gives Failed.
    EXPECT_EQ(serial.view.Results().back().outcome, Outcome::NoAnswer);
}

}  // namespace
