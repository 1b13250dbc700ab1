/*
 * Feeds literal Q1 reply lines to DecodeQ1 and checks what comes back: a decoded status, or
 * nothing and a reason. Accepted replies are judged mainly through Variables(), an ordered list of
 * name and value pairs, so a changed order breaks a test as much as a changed value. Rejected
 * replies must leave the optional empty and fill the problem text.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "protocol/Q1Status.h"

namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

// Takes ups.status from Variables(), so the tests compare its words in their order; an empty
// string means the variable was not there.
std::string StatusOf(const std::string& reply) {
    std::string problem;
    const std::optional<Q1Status> status = DecodeQ1(reply, problem);
    EXPECT_TRUE(status.has_value()) << problem;
    for (const auto& [name, value] : status->Variables()) {
        if (name == "ups.status") {
            return value;
        }
    }
    return {};
}

TEST(Q1StatusTest, DecodesEveryVariableOfAReply) {
    std::string problem;
    // Status digits count from bit 7 on the left: 00001001 sets bits 3 and 0, the standby type and
    // the beeper. The load 021 loses its leading zero.
    const std::optional<Q1Status> status = DecodeQ1("(230.0 229.0 231.5 021 50.0 2.27 25.0 00001001\r", problem);
    ASSERT_TRUE(status.has_value()) << problem;
    EXPECT_EQ(status->Variables(), (Variables{{"input.voltage", "230.0"},
                                              {"input.voltage.fault", "229.0"},
                                              {"output.voltage", "231.5"},
                                              {"ups.load", "21"},
                                              {"input.frequency", "50.0"},
                                              {"battery.voltage", "2.27"},
                                              {"ups.temperature", "25.0"},
                                              {"ups.status", "OL"},
                                              {"ups.type", "offline / line interactive"},
                                              {"ups.beeper.status", "enabled"}}));
    EXPECT_TRUE(status->standbyType);
    EXPECT_TRUE(status->beeperOn);
    EXPECT_FALSE(status->utilityFail);
}

TEST(Q1StatusTest, StatusBitsBecomeFlags) {
    // Bits 7, 6, 2 and 1 are set and give OB, LB, CAL and FSD; OB takes the place of OL.
    EXPECT_EQ(StatusOf("(230.0 230.0 230.0 021 50.0 2.27 25.0 11000110"), "OB LB CAL FSD");
    // Bit 5 is bypass, boost or trim by what the UPS does to the voltage.
    EXPECT_EQ(StatusOf("(230.0 230.0 230.0 021 50.0 2.27 25.0 00100000"), "OL BYPASS");
    // Input 250 above output 230 is trim, 200 below 230 is boost, and equal voltages were bypass.
    EXPECT_EQ(StatusOf("(250.0 250.0 230.0 021 50.0 2.27 25.0 00100000"), "OL TRIM");
    EXPECT_EQ(StatusOf("(200.0 200.0 230.0 021 50.0 2.27 25.0 00100000"), "OL BOOST");
    std::string problem;
    const auto failed = DecodeQ1("(230.0 230.0 230.0 021 50.0 2.27 25.0 00010000", problem);
    ASSERT_TRUE(failed.has_value());
    // Bit 4 adds the alarm at index 8, where the reply without a fault has ups.type.
    EXPECT_EQ(failed->Variables()[8], (std::pair<std::string, std::string>{"ups.alarm", "UPS failed"}));
    EXPECT_EQ(failed->Variables().back().second, "disabled");
}

TEST(Q1StatusTest, AnythingElseDecodesToNothingWithAReason) {
    for (const std::string& reply : {std::string(""), std::string("\r"), std::string("(NAK\r"), std::string("#FWV 1.0\r"),
                                    std::string("(230.0 230.0 230.0 021 50.0 2.27 25.0\r"),
                                    std::string("(230.0 230.0 230.0 021 50.0 2.27 25.0 0000100\r"),
                                    std::string("(230.0 230.0 230.0 021 50.0 2.27 25.0 0000100x\r"),
                                    std::string("(230.0 23a.0 230.0 021 50.0 2.27 25.0 00001001\r"),
                                    std::string("(230.0  230.0 230.0 021 50.0 2.27 25.0 00001001\r"),
                                    std::string("(1e300 230.0 230.0 021 50.0 2.27 25.0 00001001\r"),
                                    std::string("(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001 extra\r"),
                                    std::string("(\0\0\0", 4)}) {
        // Declared anew for each reply, so a reason left by an earlier one cannot satisfy the
        // check below.
        std::string problem;
        EXPECT_FALSE(DecodeQ1(reply, problem).has_value()) << reply;
        EXPECT_FALSE(problem.empty());
    }
}

}  // namespace
