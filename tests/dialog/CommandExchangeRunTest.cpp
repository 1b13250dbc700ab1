// The typed command as an operation of its own: a session, a log and a
// request, without the dialog.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "NamedCases.h"
#include "SessionBench.h"
#include "dialog/CommandExchangeRun.h"

namespace {

using named_cases::PrintTo;

struct SerialReplyCase {
    const char* name;
    std::string reply;
    Outcome outcome;
    std::string reason;
};

class CommandExchangeRunTest : public ::testing::TestWithParam<SerialReplyCase> {};

TEST_P(CommandExchangeRunTest, JudgesTheReplyAndPostsTheExchangeItHad) {
    const SerialReplyCase& c = GetParam();
    SerialBench bench;
    ReplyResult reply;
    std::thread worker([&] { reply = CommandExchangeRun(bench.session, bench.events, bench.stop).Run({"Q1", true}); });
    EXPECT_EQ(bench.pty.Receive(3), "Q1\r");
    ASSERT_TRUE(bench.pty.Send(c.reply));
    worker.join();

    EXPECT_TRUE(reply.sent);
    EXPECT_TRUE(reply.answered);
    EXPECT_EQ(reply.text, c.reply);
    EXPECT_EQ(reply.outcome, c.outcome);
    EXPECT_EQ(reply.reason, c.reason);
    EXPECT_EQ(bench.view.Log().back(), c.reply);
    const std::vector<ExchangeEvent> exchanges = bench.view.Exchanges();
    ASSERT_EQ(exchanges.size(), 1U);
    EXPECT_EQ(exchanges[0].command, "Q1");
    EXPECT_EQ(exchanges[0].reply, c.reply);
    // Its result is the front end's to post: the run only tells it.
    EXPECT_TRUE(bench.view.Results().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CommandExchangeRunTest,
    ::testing::Values(SerialReplyCase{"Status", "(230.0 229.0 230.0 021 50.0 2.27 25.0 00001001\r", Outcome::Succeeded, ""},
                      SerialReplyCase{"Refusal", "NAK\r", Outcome::Refused, "the UPS refused the command"},
                      SerialReplyCase{"BracketedRefusal", "(NAK\r", Outcome::Refused, "the UPS refused the command"}),
    named_cases::ByName());

TEST(CommandExchangeRunHidTest, ASilentDeviceLeavesTheCommandUnanswered) {
    HidBench bench;
    const ReplyResult reply = CommandExchangeRun(bench.session, bench.events, bench.stop).Run({"Q1", true});
    EXPECT_TRUE(reply.sent);
    EXPECT_FALSE(reply.answered);
    EXPECT_EQ(reply.outcome, Outcome::NoAnswer);
    EXPECT_FALSE(reply.reason.empty());
    EXPECT_EQ(bench.view.Log().back(), "Receive report error!");
}

// A link that nobody may take any more (the dialog closing) sends nothing:
// the command did not go out, whatever the last one got.
TEST(CommandExchangeRunHidTest, ALinkThatCannotBeTakenSendsNothing) {
    HidBench bench;
    bench.session.Lease().Close();
    const ReplyResult reply = CommandExchangeRun(bench.session, bench.events, bench.stop).Run({"Q1", true});
    EXPECT_FALSE(reply.sent);
    EXPECT_EQ(reply.outcome, Outcome::Failed);
    EXPECT_EQ(reply.reason, "the command was not sent: another exchange kept the link");
    EXPECT_EQ(bench.view.Log().back(), "The link is busy, the command was not sent");
    EXPECT_TRUE(bench.device->Pending().empty());
    EXPECT_TRUE(bench.view.Exchanges().empty());
}

}  // namespace
