// The simulated UPS's Q1 under its shutdown commands, on a clock of the
// test's own: the output goes off after the delay and on again after the
// restore time, and C cancels either.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "upssim/UpsState.h"

namespace {

using Clock = UpsState::Clock;
using std::chrono::seconds;

struct Step {
    double at;            // seconds after the start
    std::string command;  // taken at `at`; empty: Q1 only
    std::string output;   // Q1's output voltage then
    char shutdownBit;     // b1
};

// Q1's output voltage and b1.
std::pair<std::string, char> OutputOf(const std::string& q1) {
    std::istringstream fields(q1);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) {
        words.push_back(word);
    }
    return {words.at(2), words.at(7).at(6)};
}

TEST(UpsStateTest, AShutdownTurnsTheOutputOffAfterItsDelayAndOnAgainAfterItsRestore) {
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"S<n>R<m>: off after n minutes, on m minutes later",
         {{0, "S.5R0002", "230.0", '1'}, {29.9, "", "230.0", '1'}, {30, "", "000.0", '1'}, {149.9, "", "000.0", '1'},
          {150, "", "230.0", '0'}}},
        {"S<n>: off until C",
         {{0, "S01", "230.0", '1'}, {60, "", "000.0", '1'}, {86400, "", "000.0", '1'}, {86401, "C", "230.0", '0'}}},
        {"C before the delay: the output stays on",
         {{0, "S.5", "230.0", '1'}, {10, "C", "230.0", '0'}, {31, "", "230.0", '0'}}},
        {"a second S replaces the first",
         {{0, "S.5R0001", "230.0", '1'}, {20, "S01", "230.0", '1'}, {79, "", "230.0", '1'}, {80, "", "000.0", '1'},
          {200, "", "000.0", '1'}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Clock::time_point start = Clock::now();
        UpsState ups(SimOptions{}, start);
        for (const Step& step : c.steps) {
            const auto now = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step.at));
            if (!step.command.empty()) {
                const auto taken = ups.Take(step.command, now);
                ASSERT_TRUE(taken.has_value()) << step.command;
                EXPECT_FALSE(taken->answer.has_value()) << step.command;
            }
            const std::string q1 = ups.Q1(now);
            EXPECT_EQ(OutputOf(q1), std::pair(step.output, step.shutdownBit)) << step.at << " s: " << q1;
            if (step.output == "000.0") {
                EXPECT_NE(q1.find(" 000 "), std::string::npos) << "no load without output: " << q1;
            }
        }
    }
}

TEST(UpsStateTest, AShutdownCommandOfAnotherFormIsNotTaken) {
    UpsState ups(SimOptions{});
    for (const char* command : {"S", "S0", "Sx", "S.5x", "S1.2.3", "S.5R", "S.5R12345", "S.5R00x1", "SR0001"}) {
        EXPECT_FALSE(ups.Take(command).has_value()) << command;
    }
}

}  // namespace
