/*
 * Sends typed commands over a pseudo-terminal that plays the UPS, and checks what went down the
 * line and how the reply, or its absence, shows in the log, the details and the last reply. A
 * reply has to end in a CR within 128 bytes and 2 seconds; input queued before the command is
 * discarded. Send runs one whole exchange and joins the workers, so results can be read as soon as
 * it returns.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "DialogHarness.h"
#include "Pty.h"
#include "base/ControlIds.h"

using namespace ctl;

namespace {

using Clock = std::chrono::steady_clock;

// Types and sends a command; the UPS takes it off the line and, when it has
// one, answers. What the UPS received.
std::string Send(SerialDialog& serial, const std::string& text, bool addCr = true,
                 const std::optional<std::string>& answer = std::nullopt) {
    serial.dialog.SetControlText(IDC_COMMAND_EDIT, text);
    serial.dialog.SetCheck(IDC_ADD_CR, addCr);
    serial.dialog.OnSendCommand();
    const std::string received = serial.pty.Receive(text.size() + (addCr ? 1 : 0));
    // Answering only once the command has arrived keeps the reply from being discarded as old
    // input.
    if (answer) {
        EXPECT_TRUE(serial.pty.Send(*answer));
    }
    serial.dialog.JoinWorkers();
    return received;
}

TEST(SerialCommandTest, WritesTheCommandAndLogsTheReplyLine) {
    SerialDialog serial;
    // Left over from before the command: a late answer to something else.
    ASSERT_TRUE(serial.pty.Send("(LATE\r"));
    // All 6 bytes must be queued before the command goes out, or they could arrive after the
    // discard and pass for the reply.
    ASSERT_TRUE(WaitForQueued(serial.line.Get(), 6, std::chrono::seconds(5)));
    EXPECT_EQ(Send(serial, "Q1", true, "(230.0 229.0\r"), "Q1\r");
    const std::vector<std::string> log = serial.view.Log();
    ASSERT_GE(log.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"Send UPS command", "Q1", "(230.0 229.0\r"}));
    EXPECT_TRUE(serial.dialog.LastReply().answered);
}

TEST(SerialCommandTest, ReplyOf127CharactersAndItsCrIsLoggedWhole) {
    SerialDialog serial;
    // 127 characters and the CR make 128 bytes, the longest reply accepted.
    const std::string reply = std::string(127, 'R') + "\r";
    EXPECT_EQ(Send(serial, "FWV", false, reply), "FWV");
    EXPECT_EQ(serial.view.Log().back(), reply);
}

TEST(SerialCommandTest, ANulInTheReplyIsShownAndCutsNothing) {
    SerialDialog serial;
    // The length 9 keeps the bytes after the leading NUL; the plain literal would give an empty
    // string.
    Send(serial, "Q1", true, std::string("\0(230\0.0\r", 9));
    EXPECT_EQ(serial.view.Log().back(), "\\x00(230\\x00.0\r");
    EXPECT_EQ(serial.dialog.LastReply().text, "\\x00(230\\x00.0\r");
}

TEST(SerialCommandTest, HundredTwentyEightCharactersWithoutCrFailAtOnce) {
    SerialDialog serial;
    const auto start = Clock::now();
    Send(serial, "Q1", true, std::string(128, 'R'));
    // Below the 2 s timeout, so the full buffer and not the clock ended the read.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(serial.view.Log().back(), "Write report error");
    EXPECT_EQ(serial.view.Details().back().rfind("128 bytes came without a CR: \"RRR", 0), 0U);
}

TEST(SerialCommandTest, ALateReplyNeverPassesForTheNextCommandsReply) {
    SerialDialog serial;
    Send(serial, "Q1");  // unanswered in time
    EXPECT_EQ(serial.view.Log().back(), "Write report error");
    EXPECT_EQ(serial.view.Details().back(), "no CR within 2 s; nothing came");
    ASSERT_TRUE(serial.pty.Send("(Q1 LATE\r"));
    ASSERT_TRUE(WaitForQueued(serial.line.Get(), 9, std::chrono::seconds(5)));
    Send(serial, "FWV", true, "(FWV 1\r");
    EXPECT_EQ(serial.view.Log().back(), "(FWV 1\r");
}

TEST(SerialCommandTest, SilentUpsFailsAfterTwoSeconds) {
    SerialDialog serial;
    const auto start = Clock::now();
    Send(serial, "Q1");
    const auto waited = Clock::now() - start;
    // The bounds leave 100 ms of slack below the 2 s limit and 3 s above it.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::milliseconds(5000));
    EXPECT_EQ(serial.view.Log().back(), "Write report error");
}

}  // namespace
