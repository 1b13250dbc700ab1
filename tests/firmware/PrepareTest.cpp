// Prepare: the whole preparation as one call, its faults and questions as values.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FirmwareTestSupport.h"
#include "base/Crc32.h"
#include "base/StopFlag.h"
#include "firmware/Preparation.h"
#include "firmware/TransferProfiles.h"

namespace {

using Kind = PreparationStep::Kind;

// Runs the card's preparation on small S19 files and compares the returned result with the files
// it leaves behind. The result carries the outcome in several forms that must agree: the ready
// flag, the steps in the order they happened, the reason, a question if one is open, and the image
// bytes. Since tmp.txt and tmp.bin are looked up by relative name, every test works inside its own
// temporary directory. Output files may exist only after a run that ended ready.
const PreparationSettings CARD{FirmwareImage::Settings::For(TransferProfiles::Card(), ModelFamily::TR), false};

class PrepareTest : public ::testing::Test {
protected:
    // Default overrides mean that nobody has decided about bad records and that no stop flag is
    // watched.
    PreparationResult Run(const std::vector<std::string>& lines, PreparationOverrides overrides = {}) {
        return Prepare(CARD, dir.Write("fw.s19", JoinLines(lines)).string(), overrides);
    }
    // True as soon as either file exists, so a false result proves that both are absent.
    bool Written() const { return std::filesystem::exists("tmp.bin") || std::filesystem::exists("tmp.txt"); }

    TempDir dir;
    // Built from dir.Path(), so it must stay declared after dir; it is also destroyed first, while
    // dir still exists.
    ScopedCurrentDir here{dir.Path()};
};

// Boxes and details are left out and the order is kept, so a test can compare the plain lines
// alone.
std::vector<std::string> Lines(const PreparationResult& result) {
    std::vector<std::string> lines;
    for (const PreparationStep& step : result.steps) {
        if (step.kind == Kind::Line) {
            lines.push_back(step.text);
        }
    }
    return lines;
}

TEST_F(PrepareTest, AGoodFileGivesTheBytesOfTmpBinAndItsCrc) {
    const PreparationResult result = Run({S0_LINE, S1Row(0x8000), S1Row(0x8010), S9_LINE});
    ASSERT_TRUE(result.ready) << result.reason;
    EXPECT_EQ(Lines(result), (std::vector<std::string>{"Build S19 block list OK", "Build Raw block list OK",
                                                       "Write to tmp.txt file OK", "Write to tmp.bin file OK"}));
    EXPECT_EQ(result.steps.size(), 4u);  // nothing but the lines
    EXPECT_EQ(result.bytes, ReadFileBytes("tmp.bin"));
    // The two records of 16 bytes join into one row of 32, and each row takes 4 bytes more in the
    // file: 32 + 4 = 36. The header makes no row for the card.
    EXPECT_EQ(result.bytes.size(), 36u);
    EXPECT_EQ(result.rows, 1u);
    EXPECT_EQ(result.imageCrc32, Crc32::Of(result.bytes));
    EXPECT_TRUE(result.reason.empty());
    EXPECT_FALSE(result.question);
}

// A record whose checksum is wrong: asked about when nobody said, refused
// or used as told.
TEST_F(PrepareTest, BadRecordsAreAskedAboutRefusedOrUsedAsTold) {
    std::string damaged = S1Row(0x8010);
    // Only the last checksum digit changes, and the choice between 0 and 1 makes sure it differs
    // from the right one. Address and data stay intact, so the checksum is the sole complaint.
    damaged.back() = damaged.back() == '0' ? '1' : '0';
    const std::vector<std::string> lines = {S0_LINE, S1Row(0x8000), damaged, S9_LINE};
    struct Case {
        // Three states: empty leaves the decision open, false refuses the records, true uses them.
        std::optional<bool> accept;
        bool ready;
        bool asks;
        PreparationStep after;  // the step right after the "Bad S19 record" line
    };
    for (const Case& c : {Case{std::nullopt, false, true, {}},
                          Case{false, false, false, {Kind::Line, "Build S19 block list error"}},
                          Case{true, true, false, {Kind::Detail, "the bad records are used as they are read, as asked"}}}) {
        SCOPED_TRACE(c.accept ? (*c.accept ? "accepted" : "refused") : "not told");
        // All turns share one directory, so leftovers must go first or Written() would report an
        // earlier run. Removing a file that is not there is no error.
        std::filesystem::remove("tmp.bin");
        std::filesystem::remove("tmp.txt");
        const PreparationResult result = Run(lines, {c.accept, nullptr});
        EXPECT_EQ(result.ready, c.ready);
        EXPECT_EQ(Written(), c.ready);
        ASSERT_FALSE(result.steps.empty());
        EXPECT_EQ(result.steps.front().kind, Kind::Line);
        // rfind from position 0 tests for a prefix, which leaves the rest of the checksum message
        // free.
        EXPECT_EQ(result.steps.front().text.rfind("Bad S19 record, line 3: checksum", 0), 0u) << result.steps.front().text;
        EXPECT_EQ(result.question.has_value(), c.asks);
        if (c.asks) {
            // An open question ends the run at once: no error line follows, and the caller has to
            // call again with an answer.
            EXPECT_EQ(result.steps.size(), 1u);
            EXPECT_EQ(*result.question, result.steps.front().text +
                                            "\nThe file may be damaged. Use its records as they are read?");
        } else {
            ASSERT_GE(result.steps.size(), 2u);
            EXPECT_EQ(result.steps[1], c.after);
        }
        if (!c.ready) {
            // The reason comes from the first step even when records are refused and "Build S19
            // block list error" is the later line.
            EXPECT_EQ(result.reason, result.steps.front().text + "; nothing was prepared");
        }
    }
}

TEST_F(PrepareTest, AFileThatCannotBeReadTellsItsBoxThenWhyThenTheLine) {
    const PreparationResult result = Prepare(CARD, (dir.Path() / "missing.s19").string(), {});
    EXPECT_FALSE(result.ready);
    ASSERT_GE(result.steps.size(), 3u);
    EXPECT_EQ(result.steps[0], (PreparationStep{Kind::Box, "Read File Error !"}));
    EXPECT_EQ(result.steps[1].kind, Kind::Detail);
    EXPECT_NE(result.steps[1].text.find("missing.s19"), std::string::npos) << result.steps[1].text;
    EXPECT_EQ(result.steps[2], (PreparationStep{Kind::Line, "Build S19 block list error"}));
    // Here the reason repeats the closing line, while the path of the file appears in the detail
    // step.
    EXPECT_EQ(result.reason, "Build S19 block list error");
    EXPECT_FALSE(Written());
}

// A stop is seen every few thousand steps: a file long enough to reach one.
TEST_F(PrepareTest, AStopEndsItWithoutTouchingTheFiles) {
    std::vector<std::string> lines = {S0_LINE};
    for (int i = 0; i < 5000; ++i) {
        // Addresses wrap after 4096 records, since 4096 * 16 = 0x10000; record 4096 is at 0x0000
        // again.
        lines.push_back(S1Row((i * 16) & 0xFFFF));
    }
    lines.push_back(S9_LINE);
    StopFlag stop;
    // Requested before the run starts, so the first look at the flag ends it and the result does
    // not depend on timing.
    stop.Request();
    const PreparationResult result = Run(lines, {true, &stop});
    EXPECT_FALSE(result.ready);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.reason, "the preparation was stopped");
    ASSERT_FALSE(result.steps.empty());
    EXPECT_EQ(result.steps.back(),
              (PreparationStep{Kind::Detail, "the preparation was stopped; tmp.txt and tmp.bin keep what they held"}));
    // The directory held neither file before, so keeping what they held means that none appears.
    EXPECT_FALSE(Written());
}

}  // namespace
