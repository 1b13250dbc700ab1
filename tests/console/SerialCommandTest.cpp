/*
 * Sends UPS commands through the serial dialog while the test plays the UPS at the other end of
 * the port. Replies are queued before the command goes out, so that the worker finds them waiting,
 * and the checks then read the bytes received and the dialog's log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "DialogHarness.h"
#include "dialog/ControlIds.h"

using namespace ctl;

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the worker to end, so the log is complete when this returns and the time it takes
// covers the wait for the reply.
void Send(SerialDialog& serial, const std::string& text, bool addCr = true) {
    serial.view.SetControlText(IDC_COMMAND_EDIT, text);
    serial.view.SetCheck(IDC_ADD_CR, addCr);
    serial.dialog.OnSendCommand();
    serial.dialog.JoinWorkers();
}

TEST(SerialCommandTest, WritesTheCommandAndLogsTheReplyLine) {
    SerialDialog serial;
    // Left over from before the command: the port's input is not emptied.
    ASSERT_TRUE(serial.pty.Send("(230.0 229.0\r"));
    Send(serial, "Q1");
    EXPECT_EQ(serial.pty.Receive(3), "Q1\r");
    const std::vector<std::string> log = serial.view.Log();
    ASSERT_GE(log.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"Send UPS command", "Q1", "(230.0 229.0\r"}));
}

TEST(SerialCommandTest, ReplyOf127CharactersAndItsCrIsLoggedWhole) {
    SerialDialog serial;
    const std::string reply = std::string(127, 'R') + "\r";
    ASSERT_TRUE(serial.pty.Send(reply));
    Send(serial, "FWV", false);
    EXPECT_EQ(serial.pty.Receive(3), "FWV");
    EXPECT_EQ(serial.view.Log().back(), reply);
}

// One character more than the longest reply without its CR: no CR can make it valid any more, so
// the failure must not wait out the two seconds.
TEST(SerialCommandTest, HundredTwentyEightCharactersWithoutCrFailAtOnce) {
    SerialDialog serial;
    ASSERT_TRUE(serial.pty.Send(std::string(128, 'R')));
    const auto start = Clock::now();
    Send(serial, "Q1");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(serial.view.Log().back(), "Write report error");
}

TEST(SerialCommandTest, SilentUpsFailsAfterTwoSeconds) {
    SerialDialog serial;
    const auto start = Clock::now();
    Send(serial, "Q1");
    const auto waited = Clock::now() - start;
    // A little below two seconds to allow for timer inaccuracy; the upper bound leaves room for a
    // slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    EXPECT_EQ(serial.view.Log().back(), "Write report error");
}

}  // namespace
