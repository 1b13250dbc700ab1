// Images that would be sent shifted or wrong never pass: too few records,
// a UPS order that cannot complete, rows the fixed-stride transfers misread.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FirmwareTestSupport.h"
#include "NamedCases.h"

namespace {

using named_cases::PrintTo;

// Each test feeds S19 text through a file into the fixture's image, builds rows and then asks one
// check for its verdict: the build input, the UPS order or the finished rows. A verdict is a text
// naming the problem, and an empty optional means the image passes. The steps depend on each
// other: the settings must be in place before rows are built, and rows must exist before they are
// reordered or compared with the file. Expected texts are matched whole, so rewording a message
// breaks these tests.
const std::string E000_FILE = TEST_DATA_DIR "/firmware/e000-sixteen.s19";

using ImageCheckTest = FirmwareTest;

// The last record of a list makes no row, and for the card the first one makes none either. So one
// record is too few for the UPS and two are too few for the card, while the UPS pair and the
// card's three each give exactly one row.
TEST_F(ImageCheckTest, TooFewRecordsForAFirstRow) {
    struct Case {
        int target;
        std::vector<std::string> lines;
        bool builds;
    };
    for (const Case& c : {Case{TARGET_UPS, {S0_LINE}, false}, Case{TARGET_CARD, {S0_LINE, S1Row(0x8000)}, false},
                          Case{TARGET_UPS, {S1Row(0x8000), S9_LINE}, true},
                          Case{TARGET_CARD, {S0_LINE, S1Row(0x8000), S9_LINE}, true}}) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << ", " << c.lines.size() << " records");
        EXPECT_EQ(Build(c.lines, 16, c.target), c.builds ? 1 : 0);
        // The image is shared by all turns, so the one row expected in the last case also shows
        // that a build replaces the rows of the turn before.
        EXPECT_EQ(image.Rows().size(), c.builds ? 1u : 0u);
        EXPECT_EQ(image.CheckBuildInput(),
                  c.builds ? std::nullopt : std::optional<std::string>("Too few S19 records to build an image"));
    }
    // These failures come back as values and raise no message box, unlike a file without any
    // records.
    EXPECT_TRUE(messages.empty());
}

// Build picks the HID link for every size but 128, so the size of 0 is the only setting at fault
// here.
TEST_F(ImageCheckTest, UnsupportedRowSize) {
    EXPECT_EQ(Build({S0_LINE, S1Row(0x8000), S9_LINE}, 0), 0);
    EXPECT_EQ(image.CheckBuildInput(), "Image row size 0 is not 16, 32 or 128");
    EXPECT_TRUE(image.Rows().empty());
}

struct OrderFailure {
    const char* name;
    int link;
    int family;
    std::vector<std::string> lines;  // or the E000 fixture when empty
    const char* problem;
};

class UpsOrderFailureTest : public FirmwareTest, public ::testing::WithParamInterface<OrderFailure> {};

// A refused order must leave the rows exactly as they were, so every condition has to be settled
// before the first row is moved, marked or dropped.
TEST_P(UpsOrderFailureTest, LeavesRowsAsBuilt) {
    // The row size goes with the link: link 2 works on rows of 128 bytes, link 1 on rows of 16.
    image.Configure({static_cast<LinkMode>(GetParam().link), TARGET_UPS, GetParam().family,
                     GetParam().link == 2 ? 128 : 16});
    if (GetParam().lines.empty()) {
        ASSERT_EQ(image.ReadS19File(E000_FILE), 1);
    } else {
        ASSERT_EQ(Read(JoinLines(GetParam().lines)), 1);
    }
    ASSERT_EQ(image.BuildRawBlocks(), 1);
    const RowList built = RowsOf(image);
    EXPECT_EQ(image.ReorderForUpsUpdate(), GetParam().problem);
    EXPECT_EQ(RowsOf(image), built);
}

// For the UPS the S0 header becomes a row too, so five addresses give the six rows of
// Family2SixRows, and one address gives the two of Family1TwoRows.
std::vector<std::string> Lines(std::vector<int> addresses) {
    std::vector<std::string> lines = {S0_LINE};
    for (int address : addresses) {
        lines.push_back(S1Row(address));
    }
    lines.push_back(S9_LINE);
    return lines;
}

// Both HID orders drop the first three rows, and only what is left counts. In Family1FA30TooEarly
// the rows are 0x0000, 0xFA00, 0xFA10, 0xFA20, 0xFA30 and 0xFA40; after the drop just 0xFA20
// stands before 0xFA30, where three are needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpsOrderFailureTest,
    ::testing::Values(
        OrderFailure{"Family2SixRows", 1, 2, Lines({0x8000, 0x8010, 0x8020, 0x8030, 0x8040}),
                     "Too few image rows to put in UPS update order"},
        OrderFailure{"Family1TwoRows", 1, 1, Lines({0xFA30}), "Too few image rows to put in UPS update order"},
        OrderFailure{"Family1WithoutFA30", 1, 1, {}, "No image row at 0xFA30 for the UPS update order"},
        // 0xFA30 among the three dropped rows does not count.
        OrderFailure{"Family1FA30Dropped", 1, 1, Lines({0xFA30, 0x8000, 0x8010, 0x8020}),
                     "No image row at 0xFA30 for the UPS update order"},
        OrderFailure{"Family1FA30TooEarly", 1, 1, Lines({0xFA00, 0xFA10, 0xFA20, 0xFA30, 0xFA40}),
                     "Fewer than three image rows before 0xFA30 for the UPS update order"},
        OrderFailure{"SerialWithoutFA00", 2, 2, {}, "No image row at 0xFA00 for the UPS update order"},
        // Without a header the 0xFA00 row is the first one, which is dropped.
        OrderFailure{"SerialFA00Dropped", 2, 2, {S1Row(0xFA00), S1Row(0xFA10), S9_LINE},
                     "No image row at 0xFA00 for the UPS update order"}),
    named_cases::ByName());

struct RowFailure {
    const char* name;
    int rowSize;
    int target;
    std::vector<std::string> lines;
    const char* problem;
};

class RowCheckTest : public FirmwareTest, public ::testing::WithParamInterface<RowFailure> {};

// The build accepts all of these inputs and returns 1, so its result alone says nothing about
// whether the rows can be sent; CheckImageRows has to run as well.
TEST_P(RowCheckTest, NamesTheFirstBadRow) {
    ASSERT_EQ(Build(GetParam().lines, GetParam().rowSize, GetParam().target), 1);
    EXPECT_EQ(image.CheckImageRows(), GetParam().problem);
}

// The first 8 characters are S1, the count and the address. The count still says 0x13, which is 16
// data bytes plus 3, while only 30 data digits follow and the checksum is gone.
const std::string SHORT_LINE = S1Row(0x8010).substr(0, 8 + 30);  // 15 of its 16 data bytes

INSTANTIATE_TEST_SUITE_P(
    Rows, RowCheckTest,
    ::testing::Values(
        RowFailure{"RecordOver16Bytes", 16, TARGET_CARD,
                   {S0_LINE, S1Row(0x8000), S1Line(0x8010, Bytes(0x10, 32)), S9_LINE},
                   "Image row at 0x8010 is not 16 bytes long"},
        RowFailure{"RecordOffTheGrid", 16, TARGET_CARD, {S0_LINE, S1Row(0x8000), S1Row(0x8018), S9_LINE},
                   "Image row at 0x8018 is off the 16-byte grid"},
        RowFailure{"LineShorterThanItsCount", 16, TARGET_CARD, {S0_LINE, S1Row(0x8000), SHORT_LINE, S9_LINE},
                   "Image row at 0x8010 has 30 hex digits instead of 32"},
        RowFailure{"RowOver251Bytes", 128, TARGET_CARD,
                   {S0_LINE, S1Row(0x8000), S1Line(0x8010, Bytes(0, 252)), S9_LINE},
                   "Image row at 0x8000 has 384 data bytes, too many for tmp.bin"},
        // A row of the right length whose later records landed at the wrong offset.
        RowFailure{"LongRecordsShiftRowOf128", 128, TARGET_CARD,
                   {S0_LINE, S1Line(0x8000, Bytes(0, 32)), S1Line(0x8020, Bytes(0x20, 32)), S9_LINE},
                   "Image row at 0x8000 does not match the file at 0x8030"}),
    named_cases::ByName());

// A row byte passes if one of the records for its address holds it. Here 0x8000 may be 0x00 or
// 0x40, so contradicting records are not refused by this check.
TEST_F(ImageCheckTest, RecordsThatDisagreeLetEitherByteThrough) {
    // Two records for 0x8000 with different bytes: each makes a row of its own.
    ASSERT_EQ(Build({S0_LINE, S1Row(0x8000), S1Line(0x8000, Bytes(0x40, 16)), S1Row(0x8010), S9_LINE}, 16,
                    TARGET_CARD),
              1);
    ASSERT_EQ(image.Rows().size(), 3u);
    EXPECT_EQ(image.CheckImageRows(), std::nullopt);
}

TEST_F(ImageCheckTest, AByteWhereNoRecordPutOneIsOnlyFill) {
    // 0x8010 to 0x801F lie between two records: fill passes, anything else not.
    ASSERT_EQ(Build({S0_LINE, S1Row(0x8000), S1Row(0x8020), S1Row(0x8080), S9_LINE}, 128, TARGET_CARD), 1);
    EXPECT_EQ(image.CheckImageRows(), std::nullopt);
    RawBlockList rows = image.Rows();
    // Two digits stand for one byte, so digit 2 * 0x1F of the row at 0x8000 is address 0x801F, the
    // last byte of the gap.
    rows.front().m_data.replace(2 * 0x1F, 2, "00");
    image.SetRows(std::move(rows));
    EXPECT_EQ(image.CheckImageRows(), "Image row at 0x8000 does not match the file at 0x801F");
}

// Without rows there is nothing to compare, yet that must count as a problem and not as a pass.
TEST_F(ImageCheckTest, EmptyImage) {
    EXPECT_EQ(image.CheckImageRows(), "The image has no rows");
}

TEST_F(ImageCheckTest, FillAndTheE600RowPass) {
    // Short records, gaps and the fixed 0xDC80 row, in rows of 128.
    ASSERT_EQ(Build({S0_LINE, S1Row(0xE600), S1Line(0xE610, Bytes(0x10, 5)), S1Row(0xE650), S1Row(0xFA00),
                     S9_LINE},
                    128),
              1);
    ASSERT_EQ(image.ReorderForUpsUpdate(), std::nullopt);
    // The check runs on the reordered rows, so it also has to accept the marker in the front copy
    // of 0xFA00, which the file does not hold there.
    EXPECT_EQ(image.CheckImageRows(), std::nullopt);
}

}  // namespace
