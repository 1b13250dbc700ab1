// "Send Command" with a command the UPS acts on without answering: the log
// keeps its lines of a missing reply, a detail says none is expected, and the
// send succeeds; an answer that comes all the same is the reply.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "base/ControlIds.h"
#include "protocol/SerialReplies.h"

using namespace ctl;

namespace {

constexpr const char* DETAIL = "no answer is expected to T: the UPS starts a battery test of 10 s";

std::vector<std::string> Last(const std::vector<std::string>& log, std::size_t count) {
    return log.size() < count ? log : std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(count), log.end());
}

void Type(CTestDlg& dialog, const std::string& text) {
    dialog.SetControlText(IDC_COMMAND_EDIT, text);
    dialog.SetCheck(IDC_ADD_CR, true);
}

TEST(ActionCommandTest, AnUnansweredActionOverHidSucceedsWithTheDetail) {
    HidDialog hid;
    Type(hid.dialog, "T");
    hid.dialog.OnSendCommand();
    ASSERT_EQ(hid.device->Receive(36).size(), 36U);
    hid.dialog.JoinWorkers();
    EXPECT_EQ(Last(hid.view.Log(), 3), (std::vector<std::string>{"Send UPS command", "T", "Receive report error!"}));
    EXPECT_EQ(hid.view.Details().back(), DETAIL);
    EXPECT_EQ(hid.dialog.LastReply().outcome, Outcome::Succeeded);
    EXPECT_FALSE(hid.dialog.LastReply().answered);
}

// Over RS232 the wait for an answer that is not expected is shorter than a reply's.
TEST(ActionCommandTest, AnUnansweredActionOverRs232SucceedsBeforeTheReplyWait) {
    SerialDialog serial;
    Type(serial.dialog, "T");
    const auto sent = std::chrono::steady_clock::now();
    serial.dialog.OnSendCommand();
    EXPECT_EQ(serial.pty.Receive(2), "T\r");
    serial.dialog.JoinWorkers();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(SERIAL_REPLY_TIMEOUT_SECONDS));
    EXPECT_EQ(Last(serial.view.Log(), 3), (std::vector<std::string>{"Send UPS command", "T", "Write report error"}));
    EXPECT_EQ(serial.view.Details().back(), DETAIL);
    EXPECT_EQ(serial.dialog.LastReply().outcome, Outcome::Succeeded);
}

TEST(ActionCommandTest, AnAnswerThatComesAnywayIsTheReply) {
    SerialDialog serial;
    Type(serial.dialog, "T");
    serial.dialog.OnSendCommand();
    EXPECT_EQ(serial.pty.Receive(2), "T\r");
    ASSERT_TRUE(serial.pty.Send("NAK\r"));
    serial.dialog.JoinWorkers();
    EXPECT_EQ(Last(serial.view.Log(), 3), (std::vector<std::string>{"Send UPS command", "T", "NAK\r"}));
    EXPECT_EQ(serial.view.Details().back(), DETAIL);
    EXPECT_EQ(serial.dialog.LastReply().outcome, Outcome::Refused);
}

}  // namespace
