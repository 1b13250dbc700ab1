#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/ActionCommands.h"

namespace {

// The forms of the protocol, whole: a number where it stands, nothing more.
TEST(ActionCommandsTest, KnowsTheActionsByTheirFormsAndNothingElse) {
    for (const char* action : {"T", "TL", "T05", "T1", "CT", "Q", "S.5", "S05", "S1", "S.2R0001", "S10R9999", "C"}) {
        EXPECT_TRUE(ActionCommands::IsAction(action)) << action;
    }
    for (const char* query : {"", "Q1", "QS", "TX", "T.5", "TL5", "CT1", "S", "S.", "SR1", "S5R", "S5R.1", "C1", "t",
                              "T ", " T", "F", "FWV", "CF", "I"}) {
        EXPECT_FALSE(ActionCommands::IsAction(query)) << query;
    }
}

// The detail says what the unit does, with the numbers as people read them.
TEST(ActionCommandsTest, TheDetailSaysWhatTheUnitDoes) {
    const std::vector<std::pair<std::string, std::string>> details{
        {"T", "no answer is expected to T: the UPS starts a battery test of 10 s"},
        {"T05", "no answer is expected to T05: the UPS starts a battery test of 5 minutes"},
        {"S.5R0002",
         "no answer is expected to S.5R0002: the UPS turns its output off in 0.5 minutes and on again 2 minutes later"},
        {"Q1", "no answer is expected to Q1"},
    };
    for (const auto& [text, detail] : details) {
        EXPECT_EQ(ActionCommands::NoAnswerDetail(text), detail);
    }
}

}  // namespace
