// The table of decoded replies: each row's values with their numbers and
// flags, what a reply of another form says, and a command without a row.
#include <gtest/gtest.h>

#include <string>

#include "protocol/ReplyDecoders.h"

namespace {

TEST(ReplyDecodersTest, AStatusCarriesItsNumbersAndItsFlags) {
    std::string problem;
    const auto status = DecodeReply("Q1", "(208.4 140.0 230.1 057 49.9 2.05 31.5 10010001\r", problem);
    ASSERT_TRUE(status) << problem;
    EXPECT_EQ(status->Number("input.voltage"), 208.4);
    EXPECT_EQ(status->Find("input.voltage")->text, "208.4");
    EXPECT_EQ(status->Number("ups.load"), 57.0);
    EXPECT_EQ(status->Find("ups.load")->text, "57");
    EXPECT_EQ(status->Number("battery.voltage"), 2.05);
    const ReplyValue* flags = status->Find("ups.status");
    ASSERT_NE(flags, nullptr);
    EXPECT_FALSE(flags->number);
    EXPECT_EQ(flags->flags, (std::vector<std::string>{"OB", "ALARM"}));
    EXPECT_EQ(flags->text, "OB ALARM");
    ASSERT_NE(status->Find("ups.alarm"), nullptr);
    EXPECT_FALSE(status->Find("ups.type")->number);
}

// F and CF answer in one form: the rated values; FWV names the firmware.
TEST(ReplyDecodersTest, RatingsAndTheFirmwareCarryTheirValues) {
    for (const char* command : {"F", "CF"}) {
        std::string problem;
        const auto ratings = DecodeReply(command, "#230.0 004 048.0 50.0\r", problem);
        ASSERT_TRUE(ratings) << command << ": " << problem;
        EXPECT_EQ(ratings->Number("input.voltage.nominal"), 230.0);
        EXPECT_EQ(ratings->Number("input.current.nominal"), 4.0);
        EXPECT_EQ(ratings->Number("battery.voltage.nominal"), 48.0);
        EXPECT_EQ(ratings->Number("input.frequency.nominal"), 50.0);
    }
    std::string problem;
    const auto firmware = DecodeReply("FWV", "(FWV 04.00.07\r", problem);
    ASSERT_TRUE(firmware) << problem;
    EXPECT_EQ(firmware->Find("ups.firmware")->text, "04.00.07");
}

TEST(ReplyDecodersTest, AReplyOfAnotherFormSaysWhyAndACommandWithoutARowNothing) {
    for (const char* command : {"Q1", "F", "FWV"}) {
        std::string problem;
        EXPECT_FALSE(DecodeReply(command, "NAK\r", problem)) << command;
        EXPECT_FALSE(problem.empty()) << command;
    }
    std::string problem;
    EXPECT_FALSE(DecodeReply("V", "(V 02.10\r", problem));
    EXPECT_TRUE(problem.empty());
}

}  // namespace
