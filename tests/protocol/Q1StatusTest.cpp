// Q1 replies as monitoring software reads them. The expected values are the
// readings of the peer monitoring software's Q1 driver on the same replies;
// the rows marked "peer:" are where it reads otherwise or not at all, and the
// decoding keeps to its own rule there.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Q1Status.h"

namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

Variables Decoded(const std::string& reply) {
    std::string problem;
    const std::optional<Q1Status> status = DecodeQ1(reply, problem);
    EXPECT_TRUE(status.has_value()) << reply << ": " << problem;
    return status ? status->Variables() : Variables{};
}

std::string ValueOf(const Variables& variables, const std::string& name) {
    for (const auto& [variable, value] : variables) {
        if (variable == name) {
            return value;
        }
    }
    return "(none)";
}

// The readings, in the decoder's order; a field of dashes leaves its variable out.
TEST(Q1StatusTest, ReadingsAreTheFieldsAndADashedFieldIsLeftOut) {
    const Variables words{{"ups.status", "OL"}, {"ups.type", "offline / line interactive"}, {"ups.beeper.status", "enabled"}};
    const auto with = [&words](Variables readings) {
        readings.insert(readings.end(), words.begin(), words.end());
        return readings;
    };
    const struct {
        std::string reply;
        Variables expected;
    } cases[] = {
        {"(230.0 229.0 231.5 021 50.0 2.27 25.0 00001001\r",
         with({{"input.voltage", "230.0"}, {"input.voltage.fault", "229.0"}, {"output.voltage", "231.5"},
               {"ups.load", "21"}, {"input.frequency", "50.0"}, {"battery.voltage", "2.27"},
               {"ups.temperature", "25.0"}})},
        {"(230.0 229.0 231.5 021 50.0 2.27 --.- 00001001\r",
         with({{"input.voltage", "230.0"}, {"input.voltage.fault", "229.0"}, {"output.voltage", "231.5"},
               {"ups.load", "21"}, {"input.frequency", "50.0"}, {"battery.voltage", "2.27"}})},
        {"(230.0 229.0 231.5 021 --.- 2.27 25.0 00001001\r",
         with({{"input.voltage", "230.0"}, {"input.voltage.fault", "229.0"}, {"output.voltage", "231.5"},
               {"ups.load", "21"}, {"battery.voltage", "2.27"}, {"ups.temperature", "25.0"}})},
        {"(230.0 229.0 231.5 021 50.0 -.-- 25.0 00001001\r",
         with({{"input.voltage", "230.0"}, {"input.voltage.fault", "229.0"}, {"output.voltage", "231.5"},
               {"ups.load", "21"}, {"input.frequency", "50.0"}, {"ups.temperature", "25.0"}})},
        {"(230.0 229.0 231.5 --- 50.0 2.27 25.0 00001001\r",
         with({{"input.voltage", "230.0"}, {"input.voltage.fault", "229.0"}, {"output.voltage", "231.5"},
               {"input.frequency", "50.0"}, {"battery.voltage", "2.27"}, {"ups.temperature", "25.0"}})},
        // peer: reads nothing without the input voltage.
        {"(---.- 229.0 231.5 021 50.0 2.27 25.0 00001001\r",
         with({{"input.voltage.fault", "229.0"}, {"output.voltage", "231.5"}, {"ups.load", "21"},
               {"input.frequency", "50.0"}, {"battery.voltage", "2.27"}, {"ups.temperature", "25.0"}})},
        {"(000.0 000.0 229.0 040 50.0 1.80 28.0 00001001\r",
         with({{"input.voltage", "0.0"}, {"input.voltage.fault", "0.0"}, {"output.voltage", "229.0"},
               {"ups.load", "40"}, {"input.frequency", "50.0"}, {"battery.voltage", "1.80"},
               {"ups.temperature", "28.0"}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decoded(c.reply), c.expected) << c.reply;
    }
}

// The status words of every bit, and of bit 5 by what the UPS does to the
// voltage: a trim below 0.95 of the input, a boost from 1.05 on, a bypass in
// between.
TEST(Q1StatusTest, StatusBitsBecomeTheWordsOfUpsStatus) {
    const struct {
        std::string reply;
        std::string status;
        std::string alarm;
        std::string type;
        std::string beeper;
    } cases[] = {
        {"(230.0 229.0 231.5 021 50.0 2.27 25.0 00001001", "OL", "(none)", "offline / line interactive", "enabled"},
        {"(230.0 230.0 230.0 021 50.0 2.27 25.0 00000001", "OL", "(none)", "online", "enabled"},
        {"(230.0 230.0 230.0 021 50.0 2.27 25.0 00001000", "OL", "(none)", "offline / line interactive", "disabled"},
        {"(000.0 000.0 230.0 035 50.0 2.05 27.0 10001001", "OB", "(none)", "offline / line interactive", "enabled"},
        {"(000.0 000.0 229.0 040 50.0 1.80 28.0 11001001", "OB LB", "(none)", "offline / line interactive", "enabled"},
        {"(230.0 230.0 230.0 021 50.0 2.27 25.0 00001101", "OL CAL", "(none)", "offline / line interactive", "enabled"},
        {"(230.0 230.0 230.0 021 50.0 2.27 25.0 00001011", "OL FSD", "(none)", "offline / line interactive", "enabled"},
        {"(230.0 230.0 230.0 021 50.0 2.27 25.0 00101001", "OL BYPASS", "(none)", "offline / line interactive", "enabled"},
        {"(230.0 230.0 241.5 021 50.0 2.27 25.0 00101001", "OL BOOST", "(none)", "offline / line interactive", "enabled"},
        {"(230.0 230.0 241.4 021 50.0 2.27 25.0 00101001", "OL BYPASS", "(none)", "offline / line interactive", "enabled"},
        {"(230.0 230.0 218.5 021 50.0 2.27 25.0 00101001", "OL BYPASS", "(none)", "offline / line interactive", "enabled"},
        {"(230.0 230.0 218.4 021 50.0 2.27 25.0 00101001", "OL TRIM", "(none)", "offline / line interactive", "enabled"},
        {"(200.0 200.0 230.0 021 50.0 2.27 25.0 00101001", "OL BOOST", "(none)", "offline / line interactive", "enabled"},
        {"(260.0 260.0 230.0 021 50.0 2.27 25.0 00101001", "OL TRIM", "(none)", "offline / line interactive", "enabled"},
        {"(153.4 153.4 230.0 021 50.0 2.27 25.0 00101001", "OL BOOST", "(none)", "offline / line interactive", "enabled"},
        // peer: no alarm for bit 4 (here ups.alarm, and ALARM in ups.status).
        {"(230.0 230.0 230.0 021 50.0 2.27 25.0 00011001", "OL ALARM", "UPS failed", "offline / line interactive", "enabled"},
        {"(230.0 230.0 230.0 021 50.0 2.27 25.0 01111111", "OL LB BYPASS CAL FSD ALARM", "UPS failed",
         "offline / line interactive", "enabled"},
        {"(208.4 140.0 230.1 057 49.9 2.05 31.5 10010001", "OB ALARM", "UPS failed", "online", "enabled"},
        // peer: refuses the reply; no input is a boost without bound.
        {"(000.0 000.0 230.0 035 50.0 2.05 27.0 10101001", "OB BOOST", "(none)", "offline / line interactive", "enabled"},
        {"(000.0 000.0 230.0 035 50.0 2.05 27.0 11111111", "OB LB BOOST CAL FSD ALARM", "UPS failed",
         "offline / line interactive", "enabled"},
        // peer: refuses the reply (a boost or a trim of more than half the input).
        {"(150.0 150.0 230.0 021 50.0 2.27 25.0 00101001", "OL BOOST", "(none)", "offline / line interactive", "enabled"},
        {"(500.0 500.0 200.0 021 50.0 2.27 25.0 00101001", "OL TRIM", "(none)", "offline / line interactive", "enabled"},
        // peer: refuses the reply; with no voltage to tell, bit 5 is a bypass.
        {"(000.0 000.0 000.0 000 00.0 1.70 27.0 10101001", "OB BYPASS", "(none)", "offline / line interactive", "enabled"},
        {"(230.0 229.0 ---.- 021 50.0 2.27 25.0 00101001", "OL BYPASS", "(none)", "offline / line interactive", "enabled"},
    };
    for (const auto& c : cases) {
        const Variables variables = Decoded(c.reply + "\r");
        EXPECT_EQ(ValueOf(variables, "ups.status"), c.status) << c.reply;
        EXPECT_EQ(ValueOf(variables, "ups.alarm"), c.alarm) << c.reply;
        EXPECT_EQ(ValueOf(variables, "ups.type"), c.type) << c.reply;
        EXPECT_EQ(ValueOf(variables, "ups.beeper.status"), c.beeper) << c.reply;
    }
}

TEST(Q1StatusTest, AnythingElseDecodesToNothingWithAReason) {
    for (const std::string& reply : {std::string(""), std::string("\r"), std::string("(NAK\r"), std::string("#FWV 1.0\r"),
                                    std::string("(230.0 230.0 230.0 021 50.0 2.27 25.0\r"),
                                    std::string("(230.0 230.0 230.0 021 50.0 2.27 25.0 0000100\r"),
                                    std::string("(230.0 230.0 230.0 021 50.0 2.27 25.0 0000100x\r"),
                                    std::string("(230.0 230.0 230.0 021 50.0 2.27 25.0 --------\r"),
                                    std::string("(230.0 23a.0 230.0 021 50.0 2.27 25.0 00001001\r"),
                                    std::string("(230.0 229.0 231.5 021 50.0 2.27 -05.0 00001001\r"),
                                    std::string("(230.0 229.0 231.5 021 50.0 2.27 ---------.- 00001001\r"),
                                    std::string("(230.0  230.0 230.0 021 50.0 2.27 25.0 00001001\r"),
                                    std::string("(1e300 230.0 230.0 021 50.0 2.27 25.0 00001001\r"),
                                    std::string("(230.0 230.0 230.0 021 50.0 2.27 25.0 00001001 extra\r"),
                                    std::string("(\0\0\0", 4)}) {
        std::string problem;
        EXPECT_FALSE(DecodeQ1(reply, problem).has_value()) << reply;
        EXPECT_FALSE(problem.empty());
    }
}

}  // namespace
