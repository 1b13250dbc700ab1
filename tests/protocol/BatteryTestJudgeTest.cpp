// The verdict of a battery test from its readings: what passes, and each
// reason a test fails, with the moment the tool must end the test itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "NamedCases.h"
#include "protocol/BatteryTestJudge.h"
#include "protocol/UpsRatings.h"

namespace {

using named_cases::PrintTo;

using Step = BatteryTestJudge::Step;
using std::chrono::milliseconds;
using Kind = BatteryTestPlan::Kind;

// A UPS on line power, 21 % load, a battery of 2.27 V per cell.
Q1Status Healthy() {
    // Also serves as the reading from before the test, against which later ones are compared: a
    // drop to 3 % load or 0 V output is measured from the 21 % and 230 V set here.
    Q1Status status;
    status.inputVoltage = 230;
    status.outputVoltage = 230;
    status.loadPercent = 21;
    status.batteryVoltage = 2.27;
    return status;
}

Q1Status InTest(double volts) {
    Q1Status status = Healthy();
    status.testInProgress = true;
    status.batteryVoltage = volts;
    return status;
}

// Looks for a part of any reason, so a case needs to give only the words and numbers that matter
// to it.
bool Mentions(const BatteryTestJudge& judge, const std::string& part) {
    for (const std::string& reason : judge.Reasons()) {
        if (reason.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

struct Reading {
    // Time since the test began, not since the reading before.
    int ms;
    Q1Status status;
};

struct JudgeCase {
    const char* name;
    BatteryTestPlan plan;
    // Without a value there is no voltage bound, and even 1.2 V per cell passes.
    std::optional<double> nominal;
    std::vector<Reading> readings;
    Step last;                // what the judge says to the last reading
    const char* reason;       // nullptr: passed
};

class BatteryTestJudgeTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(BatteryTestJudgeTest, JudgesTheReadings) {
    const JudgeCase& c = GetParam();
    BatteryTestJudge judge(c.plan, Healthy(), c.nominal);
    for (std::size_t i = 0; i < c.readings.size(); ++i) {
        const Step step = judge.Take(milliseconds(c.readings[i].ms), c.readings[i].status);
        if (i + 1 < c.readings.size()) {
            // Before the last reading the judge must still be undecided. ASSERT stops the case
            // here, as a verdict that comes too early makes the readings after it meaningless.
            ASSERT_TRUE(step == Step::Waiting || step == Step::Running) << "reading " << i;
        } else {
            EXPECT_EQ(step, c.last);
        }
    }
    if (c.reason == nullptr) {
        EXPECT_TRUE(judge.Passed());
        // The message after << is evaluated only when the check fails, so front() is never called
        // on an empty list.
        EXPECT_TRUE(judge.Reasons().empty()) << judge.Reasons().front();
    } else {
        EXPECT_FALSE(judge.Passed());
        EXPECT_TRUE(Mentions(judge, c.reason)) << (judge.Reasons().empty() ? "no reason" : judge.Reasons().front());
    }
}

// Works on a copy, so a case can change one value of a reading. The lambdas passed in capture
// nothing, which lets them convert to a plain function pointer.
Q1Status With(Q1Status status, void (*change)(Q1Status&)) {
    change(status);
    return status;
}

// The 0 is the number of minutes, which matters to Kind::Minutes only. Both plans stand before
// CASES because that table copies them when it is built.
const BatteryTestPlan QUICK{Kind::Quick, 0};
const BatteryTestPlan DEEP{Kind::Deep, 0};

// Step::Ended goes with a UPS that has left the test by itself, passed or not; Step::EndNow means
// the tool has to end it. Times decide several cases: no test bit is still fine at 1 s but a
// failure at 5 s, leaving a quick test at 4 s is too early while 10.2 s is enough, and one still
// running at 40 s has reached its limit. A deep test passes at 1.70 V, where a quick one fails at
// 1.74 V.
const std::vector<JudgeCase> CASES{
        // The bit shows late (a serial UPS does not answer T: two seconds pass).
        JudgeCase{"QuickPasses", QUICK, 24.0,
                  {{1000, Healthy()}, {3000, InTest(2.09)}, {9000, InTest(2.08)}, {10500, Healthy()}},
                  Step::Ended, nullptr},
        JudgeCase{"NoNominalVoltageNoBound", QUICK, std::nullopt,
                  {{1000, InTest(1.2)}, {10200, Healthy()}}, Step::Ended, nullptr},
        JudgeCase{"LeftEarly", QUICK, 24.0, {{1000, InTest(2.1)}, {4000, Healthy()}}, Step::Ended,
                  "left the test after 4.0 s of 10.0 s"},
        JudgeCase{"CellBelowBound", QUICK, 24.0, {{1000, InTest(1.9)}, {2000, InTest(1.74)}}, Step::EndNow,
                  "fell to 1.74 V, below 1.75 V"},
        JudgeCase{"NeverStarted", QUICK, 24.0, {{1000, Healthy()}, {5000, Healthy()}}, Step::EndNow,
                  "did not start the test"},
        JudgeCase{"UtilityFailed", QUICK, 24.0,
                  {{1000, InTest(2.1)}, {2000, With(InTest(2.1), [](Q1Status& s) { s.utilityFail = true; })}},
                  Step::EndNow, "utility failed"},
        JudgeCase{"LoadDropped", QUICK, 24.0,
                  {{1000, With(InTest(2.1), [](Q1Status& s) { s.loadPercent = 3; })}}, Step::EndNow,
                  "load dropped from 21 % to 3 %"},
        JudgeCase{"OutputDropped", QUICK, 24.0,
                  {{1000, With(InTest(2.1), [](Q1Status& s) { s.outputVoltage = 0; })}}, Step::EndNow,
                  "output dropped from 230.0 V to 0.0 V"},
        JudgeCase{"NeverEnds", QUICK, 24.0, {{1000, InTest(2.1)}, {40000, InTest(2.05)}}, Step::EndNow,
                  "did not end the test within 40.0 s"},
        // A deep test runs the battery low on purpose: only its length counts.
        JudgeCase{"DeepPasses", DEEP, 24.0, {{1000, InTest(1.8)}, {170000, InTest(1.70)}, {175000, Healthy()}},
                  Step::Ended, nullptr},
        JudgeCase{"DeepTooShort", DEEP, 24.0, {{1000, InTest(1.8)}, {4000, Healthy()}}, Step::Ended,
                  "ran low after 4.0 s"}};

INSTANTIATE_TEST_SUITE_P(Cases, BatteryTestJudgeTest, ::testing::ValuesIn(CASES),
                         named_cases::ByName());

TEST(BatteryTestJudge, BoundsTheVoltageAsQ1ReportsIt) {
    // Q1 of one cell, or of the whole battery; a deep test has no bound.
    Q1Status whole = Healthy();
    // The reading before the test decides the scale: 2.27 V can only be one cell of a 24 V
    // battery, 27.2 V is the whole. At 2 V nominal per cell that battery has 12 cells, and 12
    // times 1.75 V gives the bound of 21.0 V.
    whole.batteryVoltage = 27.2;
    EXPECT_EQ(BatteryTestJudge(QUICK, Healthy(), 24.0).VoltageBound(), 1.75);
    EXPECT_DOUBLE_EQ(*BatteryTestJudge(QUICK, whole, 24.0).VoltageBound(), 21.0);
    EXPECT_FALSE(BatteryTestJudge(DEEP, Healthy(), 24.0).VoltageBound());
    EXPECT_FALSE(BatteryTestJudge(QUICK, Healthy(), std::nullopt).VoltageBound());
}

TEST(BatteryTestJudge, ReadingsThatStopComingEndTheTest) {
    BatteryTestJudge judge(QUICK, Healthy(), 24.0);
    ASSERT_EQ(judge.Take(milliseconds(1000), InTest(2.1)), Step::Running);
    EXPECT_EQ(judge.Missed(), Step::Running);
    // One that comes again starts the count anew.
    ASSERT_EQ(judge.Take(milliseconds(3000), InTest(2.1)), Step::Running);
    // The miss before the good reading no longer counts, so it takes three more in a row: the
    // first two keep the test running, the third ends it. Had the count gone on, the second of
    // these would already have ended it.
    EXPECT_EQ(judge.Missed(), Step::Running);
    EXPECT_EQ(judge.Missed(), Step::Running);
    EXPECT_EQ(judge.Missed(), Step::EndNow);
    EXPECT_TRUE(Mentions(judge, "did not answer Q1 3 times in a row"));
}

TEST(BatteryTestPlan, CommandsAndLimits) {
    EXPECT_EQ(QUICK.Command(), "T\r");
    EXPECT_EQ(DEEP.Command(), "TL\r");
    // Minutes always take two digits, so 5 becomes "05"; 99 is the largest number that fits.
    EXPECT_EQ((BatteryTestPlan{Kind::Minutes, 5}.Command()), "T05\r");
    EXPECT_EQ((BatteryTestPlan{Kind::Minutes, 99}.Command()), "T99\r");
    EXPECT_EQ(QUICK.Limit(), std::chrono::seconds(40));
    // 20 minutes are 1200 s, and the limit allows 120 s on top before a test counts as one that
    // doesn't end.
    EXPECT_EQ((BatteryTestPlan{Kind::Minutes, 20}.Limit()), std::chrono::seconds(1320));
}

TEST(UpsRatings, DecodesFAndSaysWhyNot) {
    std::string problem;
    // The battery voltage is the third field; its leading zero doesn't matter, so "024.0" reads as
    // 24.
    const std::optional<UpsRatings> ratings = DecodeRatings("#230.0 004 024.0 50.0\r", problem);
    ASSERT_TRUE(ratings) << problem;
    EXPECT_DOUBLE_EQ(ratings->batteryVoltage, 24.0);
    // A refusal, a reply with too few fields, one whose third field is no number, and no reply at
    // all: each must give no ratings rather than partly filled ones.
    for (const char* reply : {"NAK\r", "#230.0 004\r", "#230.0 004 x24 50.0\r", ""}) {
        EXPECT_FALSE(DecodeRatings(reply, problem)) << reply;
        EXPECT_FALSE(problem.empty());
    }
}

}  // namespace
