// Building image rows from records, and the UPS update order.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "FirmwareTestSupport.h"
#include "NamedCases.h"

namespace {

using named_cases::PrintTo;

// Compares rows with expected pairs of address and hexadecimal text, first as built from the
// records, then after marking and reordering for the UPS. Two digits stand for one byte, and
// unused space is filled with the digit F. Reordering works on rows that are already built, and it
// overwrites the end of a copied row with a four-digit marker. Several tests finish with
// CheckImageRows, which ties the expected rows back to the file that was read.
const std::string E000_FILE = TEST_DATA_DIR "/firmware/e000-sixteen.s19";
const std::string F9E0_FILE = TEST_DATA_DIR "/firmware/ups-f9e0.s19";

// The data text of n bytes at an address as the fixtures and S1Row make them.
std::string Data(int address, int n) {
    // Byte values follow the low address byte, so one call covers joined records: Data(0x8010, 32)
    // is the text of the rows at 0x8010 and 0x8020 together.
    return HexBytes(Bytes(address & 0xFF, n));
}

using RawBlockBuildTest = FirmwareTest;

// The length counts data bytes and the size is 4 more, so a row of 16 has size 20. This holds for
// short records too, because fill brings them to full length.
void ExpectFinishedRows(const FirmwareImage& image) {
    for (const RawBlock& row : image.Rows()) {
        EXPECT_EQ(row.m_length, image.RowSize()) << "row at " << row.m_address;
        EXPECT_EQ(row.m_size, image.RowSize() + 4) << "row at " << row.m_address;
    }
}

TEST_F(RawBlockBuildTest, SixteenRecordsInRowsOf16ThenFamily2Order) {
    ASSERT_EQ(image.ReadS19File(E000_FILE), 1);
    ASSERT_EQ(image.BuildRawBlocks(), 1);
    // For the UPS the header record becomes the first row: its three text bytes 48 44 52, then 13
    // bytes of fill.
    RowList expected = {{0x0000, "484452" + Fill(13)}};
    for (int address = 0xE000; address <= 0xE0F0; address += 16) {
        expected.emplace_back(address, Data(address, 16));
    }
    EXPECT_EQ(RowsOf(image), expected);
    ExpectFinishedRows(image);

    ASSERT_EQ(image.ReorderForUpsUpdate(), std::nullopt);
    // The front gets the fourth row from the end, then a marked copy of the last row. In that copy
    // the final FF is taken for fill, so the marker Fb20 replaces FD FE before it.
    RowList reordered = {{0xE0C0, Data(0xE0C0, 16)}, {0xE0F0, "F0F1F2F3F4F5F6F7F8F9FAFBFCFb20FF"}};
    // Rows 1 to 3, the header, 0xE000 and 0xE010, are dropped; the list goes on with 0xE020 at
    // index 3.
    reordered.insert(reordered.end(), expected.begin() + 3, expected.end());
    EXPECT_EQ(RowsOf(image), reordered);
    EXPECT_EQ(image.CheckImageRows(), std::nullopt);
}

TEST_F(RawBlockBuildTest, SixteenRecordsInRowsOf32ForTheCard) {
    image.Configure({LINK_HID, TARGET_CARD, 2, 32});
    ASSERT_EQ(image.ReadS19File(E000_FILE), 1);
    ASSERT_EQ(image.BuildRawBlocks(), 1);
    // Pairs from low bytes below 0x40 only; from there on each record is a
    // row of its own, overlapping the next by 16 bytes.
    RowList expected = {{0xE000, Data(0xE000, 32)}, {0xE020, Data(0xE020, 32)}};
    for (int address = 0xE040; address <= 0xE0F0; address += 16) {
        expected.emplace_back(address, Data(address, 16) + Fill(16));
    }
    EXPECT_EQ(RowsOf(image), expected);
    ExpectFinishedRows(image);
    // The row at 0xE040 has fill at 0xE050 to 0xE05F, where the file holds other bytes, and still
    // passes: the check accepts fill there as well.
    EXPECT_EQ(image.CheckImageRows(), std::nullopt);
}

// An empty file reads without error, and only the build reports it. The row set beforehand shows
// that a failing build also clears old rows.
TEST_F(RawBlockBuildTest, NoRecordsReportsErrorB) {
    ASSERT_EQ(Read(""), 1);
    image.SetRows({RawBlock{}});
    EXPECT_EQ(image.BuildRawBlocks(), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"S19 File Error (B) !"});
    EXPECT_TRUE(image.Rows().empty());
}

struct RowCase {
    const char* name;
    int rowSize;
    std::vector<std::string> records;  // S1 lines between the S0 header and the S9 line
    RowList rows;                      // the rows after the header's row
    // When false, the last S1 record takes the end record's place and is lost: of 0x8000 and
    // 0x8010 only 0x8000 becomes a row.
    bool endRecord = true;
};

class RowBuildTest : public FirmwareTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RowBuildTest, MakesTheseRows) {
    std::vector<std::string> lines = {S0_LINE};
    lines.insert(lines.end(), GetParam().records.begin(), GetParam().records.end());
    if (GetParam().endRecord) {
        lines.push_back(S9_LINE);
    }
    ASSERT_EQ(Build(lines, GetParam().rowSize), 1);
    RowList rows = RowsOf(image);
    ASSERT_FALSE(rows.empty());
    // The header's row is checked here and removed, so the cases list only rows made from their
    // own records.
    EXPECT_EQ(rows.front().first, 0x0000);
    rows.erase(rows.begin());
    EXPECT_EQ(rows, GetParam().rows);
    ExpectFinishedRows(image);
}

// A row of 128 takes records up to the next multiple of 128 but is always filled to full length.
// Started at 0x8010 it takes 0x8020, then 96 bytes of fill, while 0x8080 opens a new row. Gaps
// inside a row become fill: from 0x8010 to 0x802F that is 32 bytes.
INSTANTIATE_TEST_SUITE_P(
    Records, RowBuildTest,
    ::testing::Values(
        RowCase{"ShortRecordInRowOf16", 16, {S1Line(0x8000, Bytes(0, 8))}, {{0x8000, Data(0, 8) + Fill(8)}}},
        RowCase{"ShortRecordMidRowOf32",
                32,
                {S1Row(0x8000), S1Line(0x8010, Bytes(0x10, 8))},
                {{0x8000, Data(0, 16) + Data(0x10, 8) + Fill(8)}}},
        // A short record that opens a row is filled before the next joins.
        RowCase{"ShortRecordStartsRowOf32",
                32,
                {S1Line(0x8000, Bytes(0, 8)), S1Row(0x8010)},
                {{0x8000, Data(0, 8) + Fill(8) + Data(0x10, 16)}}},
        RowCase{"ShortRecordStartsRowOf128",
                128,
                {S1Line(0x8000, Bytes(0, 8)), S1Row(0x8010), S1Row(0x8020)},
                {{0x8000, Data(0, 8) + Fill(8) + Data(0x10, 16) + Data(0x20, 16) + Fill(80)}}},
        RowCase{"ShortRecordStartsRowOf128BeforeGap",
                128,
                {S1Line(0x8000, Bytes(0, 8)), S1Row(0x8030)},
                {{0x8000, Data(0, 8) + Fill(8) + Fill(32) + Data(0x30, 16) + Fill(64)}}},
        RowCase{"GapInRowOf128",
                128,
                {S1Row(0x8000), S1Row(0x8030)},
                {{0x8000, Data(0, 16) + Fill(32) + Data(0x30, 16) + Fill(64)}}},
        RowCase{"RowOf128StartsAtFirstRecord",
                128,
                {S1Row(0x8010), S1Row(0x8020), S1Row(0x8080)},
                {{0x8010, Data(0x10, 32) + Fill(96)}, {0x8080, Data(0x80, 16) + Fill(112)}}},
        RowCase{"TwoPagesOf128",
                128,
                {S1Row(0x8070), S1Row(0x8080), S1Row(0x80F0), S1Row(0x8100)},
                {{0x8070, Data(0x70, 16) + Fill(112)},
                 {0x8080, Data(0x80, 16) + Fill(96) + Data(0xF0, 16)},
                 {0x8100, Data(0x00, 16) + Fill(112)}}},
        RowCase{"LastRecordWithoutEndRecord",
                16,
                {S1Row(0x8000), S1Row(0x8010)},
                {{0x8000, Data(0, 16)}},
                false}),
    named_cases::ByName());

struct MarkCase {
    const char* name;
    const char* marker;
    std::string data;
    std::string marked;
};

class MarkRowTest : public FirmwareTest, public ::testing::WithParamInterface<MarkCase> {};

// Marking overwrites digits and adds none, so size, address and length must come out unchanged.
TEST_P(MarkRowTest, ReplacesTheEndOfTheData) {
    RawBlock row;
    row.m_size = 20;
    row.m_address = 0xFA30;
    row.m_length = 16;
    row.m_data = GetParam().data;
    image.MarkRow(row, GetParam().marker);
    EXPECT_EQ(row.m_data, GetParam().marked);
    EXPECT_EQ(row.m_size, 20);
    EXPECT_EQ(row.m_address, 0xFA30);
    EXPECT_EQ(row.m_length, 16);
}

// Trailing F digits are skipped and the four digits before them replaced: 12345678 turns into
// 1234FD00. With fewer than four digits left, the marker starts at the beginning of the row and
// runs into the fill.
INSTANTIATE_TEST_SUITE_P(
    Rows, MarkRowTest,
    ::testing::Values(MarkCase{"LastTwoRealBytes", "FD00", "12345678" + Fill(12), "1234FD00" + Fill(12)},
                      // The low digit F of 0x3F goes with the fill: the marker lands half a byte early.
                      MarkCase{"LowDigitF", "FD00", "11223F" + Fill(13), "1FD00" + std::string(27, 'F')},
                      // Only upper-case F counts as fill.
                      MarkCase{"LowerCaseData", "Fb20", "abcdef" + Fill(13), "abFb20" + Fill(13)},
                      MarkCase{"FewerThanFourLeft", "FD00", "12" + Fill(15), "FD00" + Fill(14)},
                      MarkCase{"FullRow", "Fb20", Data(0x01, 16), Data(0x01, 14) + "Fb20"}),
    named_cases::ByName());

struct OrderCase {
    const char* name;
    int link;
    int family;
    int rowSize;
    std::vector<int> addresses;
    std::string marked;  // data of the marked front copy
    // Position of the marked copy in the finished list, counted from 0; it differs because each
    // order puts a different number of rows in front.
    std::size_t markedIndex;
};

class UpsOrderTest : public FirmwareTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(UpsOrderTest, PutsMarkedCopiesInFront) {
    image.Configure({static_cast<LinkMode>(GetParam().link), TARGET_UPS, GetParam().family, GetParam().rowSize});
    ASSERT_EQ(image.ReadS19File(F9E0_FILE), 1);
    ASSERT_EQ(image.BuildRawBlocks(), 1);
    ASSERT_EQ(image.ReorderForUpsUpdate(), std::nullopt);
    std::vector<int> addresses;
    for (const RawBlock& row : image.Rows()) {
        addresses.push_back(row.m_address);
    }
    // The addresses alone prove the order, but a marked copy has the same address as its original,
    // so the data is compared separately.
    EXPECT_EQ(addresses, GetParam().addresses);
    EXPECT_EQ(std::next(image.Rows().begin(), static_cast<long>(GetParam().markedIndex))->m_data,
              GetParam().marked);
    ExpectFinishedRows(image);
    EXPECT_EQ(image.CheckImageRows(), std::nullopt);
}

// The markers here land half a byte early, because each marked row ends in a byte with low digit
// F. For 0xFA70 the text 7C7D7E7F loses its last F, D7E7 becomes Fb20, and the result is 7C7Fb20F.
// The unmarked original stays further back in the list, so 0xFA70 appears twice.
INSTANTIATE_TEST_SUITE_P(
    Settings, UpsOrderTest,
    ::testing::Values(
        // Fourth row from the end, marked last row, then rows 4 to n.
        OrderCase{"HidFamily2",
                  1,
                  2,
                  16,
                  {0xFA40, 0xFA70, 0xFA00, 0xFA10, 0xFA20, 0xFA30, 0xFA40, 0xFA50, 0xFA60, 0xFA70},
                  "707172737475767778797A7B7C7Fb20F",
                  1},
        // P3, P2, the marked 0xFA30 row, then rows 4 to n.
        OrderCase{"HidFamily1",
                  1,
                  1,
                  16,
                  {0xFA00, 0xFA10, 0xFA30, 0xFA00, 0xFA10, 0xFA20, 0xFA30, 0xFA40, 0xFA50, 0xFA60, 0xFA70},
                  "303132333435363738393A3B3C3FD00F",
                  2},
        // The marked 0xFA00 row, then rows 2 to n.
        OrderCase{"Serial", 2, 2, 128, {0xFA00, 0xF9E0, 0xFA00}, Data(0x00, 0x7C) + "7C7FD00F", 0}),
    named_cases::ByName());

}  // namespace
