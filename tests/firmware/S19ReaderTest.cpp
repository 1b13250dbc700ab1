// Reading S19 files into records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "FirmwareTestSupport.h"
#include "firmware/TextFileReader.h"

namespace {

struct HexPairCase {
    const char* text;
    int value;
};

void PrintTo(const HexPairCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class HexPairTest : public ::testing::TestWithParam<HexPairCase> {};

TEST_P(HexPairTest, ConvertsOrGivesZero) {
    EXPECT_EQ(FirmwareImage::HexPairToByte(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Pairs, HexPairTest,
                         ::testing::Values(HexPairCase{"00", 0x00}, HexPairCase{"7F", 0x7F},
                                           HexPairCase{"aB", 0xAB}, HexPairCase{"ff", 0xFF},
                                           HexPairCase{"G1", 0x00}, HexPairCase{"1g", 0x00},
                                           HexPairCase{" 1", 0x00}, HexPairCase{"1", 0x00},
                                           HexPairCase{"123", 0x00}, HexPairCase{"", 0x00}));

using S19ReaderTest = FirmwareTest;

void ExpectRecord(const S19Record& record, const std::string& type, int count, int address,
                  const std::string& data, int checksum) {
    EXPECT_EQ(record.m_type, type);
    EXPECT_EQ(record.m_count, count);
    EXPECT_EQ(record.m_address, address);
    EXPECT_EQ(record.m_data, data);
    EXPECT_EQ(record.m_checksum, checksum);
}

TEST_F(S19ReaderTest, KeepsFileOrderAndStoresS9AsCopyOfTheRecordBefore) {
    // LF and CR LF line ends mixed, the last line without one; lower-case
    // digits and a wrong checksum in the second S1 line; the reader goes on
    // after the S9 line.
    const std::string file = std::string(S0_LINE) + "\r\n" + S1Line(0xE000, Bytes(0, 16)) + "\n" +
                             "S107e010aabbccdd00\r\n" + S9_LINE + "\n" + "S1050G20ABCDG1\n" + S9_LINE;
    ASSERT_EQ(Read(file), 1);
    ASSERT_EQ(image.m_s19Records.size(), 6u);
    auto record = image.m_s19Records.begin();
    ExpectRecord(*record++, "S0", 6, 0, "484452", 0x1B);
    ExpectRecord(*record++, "S1", 0x13, 0xE000, HexBytes(Bytes(0, 16)), 0x94);
    ExpectRecord(*record++, "S1", 7, 0xE010, "aabbccdd", 0x00);
    ExpectRecord(*record++, "S9", 7, 0xE010, "aabbccdd", 0x00);
    // A pair with a non-hex digit reads as 0.
    ExpectRecord(*record++, "S1", 5, 0x0020, "ABCD", 0x00);
    ExpectRecord(*record++, "S9", 5, 0x0020, "ABCD", 0x00);
    EXPECT_TRUE(messages.empty());
}

TEST_F(S19ReaderTest, LineShorterThanItsCountKeepsWhatIsThere) {
    ASSERT_EQ(Read(JoinLines({"S1130000AB", S9_LINE})), 1);
    ASSERT_EQ(image.m_s19Records.size(), 2u);
    ExpectRecord(image.m_s19Records.front(), "S1", 0x13, 0x0000, "AB", 0);
}

TEST_F(S19ReaderTest, LinesOfAnyLengthAreReadWhole) {
    // Trailing characters past the checksum are ignored, however many.
    const std::string longLine = S1Line(0x1000, Bytes(0, 16)) + std::string(20000, 'x');
    ASSERT_EQ(Read(JoinLines({longLine, S1Line(0x1010, Bytes(16, 16)), S9_LINE})), 1);
    ASSERT_EQ(image.m_s19Records.size(), 3u);
    EXPECT_EQ(image.m_s19Records.back().m_address, 0x1010);
    EXPECT_EQ(image.m_s19Records.back().m_data, HexBytes(Bytes(16, 16)));
}

TEST_F(S19ReaderTest, RejectedLineStopsReadingWithoutMessage) {
    for (const std::string rejected : {"s1130000", "S2140000000000", "S30500000000",
                                       "S70500000000FA", "S804000000FB", "", "\r", " S1"}) {
        SCOPED_TRACE("line '" + rejected + "'");
        const std::string file = JoinLines({S0_LINE, S1Row(0x8000), rejected, S1Row(0x8010), S9_LINE});
        EXPECT_EQ(Read(file), 0);
        ASSERT_EQ(image.m_s19Records.size(), 2u);
        EXPECT_EQ(image.m_s19Records.back().m_address, 0x8000);
        EXPECT_TRUE(messages.empty());
    }
}

struct E600Case {
    const char* name;
    std::vector<std::string> lines;
    int result;
    std::vector<int> addresses;  // of the records read
};

void PrintTo(const E600Case& c, std::ostream* out) {
    *out << '"' << c.name << '"';
}

class E600RuleTest : public FirmwareTest, public ::testing::WithParamInterface<E600Case> {};

TEST_P(E600RuleTest, InsertsFixedRowOnlyWhenSecondRecordIsAtE600) {
    EXPECT_EQ(Read(JoinLines(GetParam().lines)), GetParam().result);
    std::vector<int> addresses;
    for (const S19Record& record : image.m_s19Records) {
        addresses.push_back(record.m_address);
    }
    EXPECT_EQ(addresses, GetParam().addresses);
    if (addresses.size() > 1 && addresses[1] == 0xDC80) {
        ExpectRecord(*std::next(image.m_s19Records.begin()), "S1", 35, 0xDC80,
                     "FFFFFFFFFFFFFFFFFFFFFFFF45E68CFCFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 0x11);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, E600RuleTest,
    ::testing::Values(
        E600Case{"SecondRecord", {S0_LINE, S1Row(0xE600), S1Row(0xE610), S9_LINE}, 1,
                 {0x0000, 0xDC80, 0xE600, 0xE610, 0xE610}},
        // The first record may be anything.
        E600Case{"AfterAnyFirstRecord", {S1Row(0x1230), S1Row(0xE600), S9_LINE}, 1,
                 {0x1230, 0xDC80, 0xE600, 0xE600}},
        // The rule runs after a stop too.
        E600Case{"AfterRejectedLine", {S0_LINE, S1Row(0xE600), "S2", S1Row(0xE610)}, 0,
                 {0x0000, 0xDC80, 0xE600}},
        E600Case{"FirstRecordAtE600", {S1Row(0xE600), S1Row(0xE610), S9_LINE}, 1,
                 {0xE600, 0xE610, 0xE610}},
        // Without an end record the file is refused.
        E600Case{"OnlyOneRecord", {S1Row(0xE600)}, 0, {0xE600}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(S19ReaderTest, EmptyFileGivesEmptyList) {
    ASSERT_EQ(Read(JoinLines({S0_LINE, S9_LINE})), 1);
    EXPECT_EQ(Read(""), 1);
    EXPECT_TRUE(image.m_s19Records.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(S19ReaderTest, FileThatCannotBeOpenedKeepsPreviousRecords) {
    ASSERT_EQ(Read(JoinLines({S0_LINE, S1Row(0x8000), S9_LINE})), 1);
    EXPECT_EQ(image.ReadS19File((dir.Path() / "missing.s19").string()), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"Read File Error !"});
    EXPECT_EQ(image.m_s19Records.size(), 3u);
}

// What is not a regular file, or is far too large for an S19 file, is not
// read at all: a FIFO would block the open, a device could stream forever.
TEST_F(S19ReaderTest, OnlyRegularFilesWithinTheBoundAreRead) {
    const std::filesystem::path fifo = dir.Path() / "fifo.s19";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path() / "folder.s19");
    const std::filesystem::path huge = dir.Path() / "huge.s19";
    std::ofstream(huge) << S0_LINE;
    std::filesystem::resize_file(huge, TextFileReader::MAX_FILE_BYTES + 1);
    struct Case {
        std::string path;
        const char* problem;
    };
    for (const Case& c : {Case{fifo.string(), "not a regular file"}, Case{"/dev/zero", "not a regular file"},
                          Case{(dir.Path() / "folder.s19").string(), "not a regular file"},
                          Case{huge.string(), "larger than 16 MiB"},
                          Case{(dir.Path() / "missing.s19").string(), "No such file or directory"}}) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(Read(JoinLines({S0_LINE, S1Row(0x8000), S9_LINE})), 1);
        messages.clear();
        EXPECT_EQ(image.ReadS19File(c.path), 0);
        EXPECT_EQ(messages, std::vector<std::string>{"Read File Error !"});
        EXPECT_EQ(image.FileProblem(), c.path + ": " + c.problem);
    }
}

// Every S0, S1 and S9 line is checked; the records are read as ever, and the
// first bad line is named with how many more there are.
TEST_F(S19ReaderTest, BadRecordsAreNamedByLineAndStillReadAsBefore) {
    struct Case {
        const char* name;
        std::string line;
        std::string problem;  // empty: the line is whole
    };
    const std::string good = S1Row(0x8000);
    std::string badSum = good;
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    for (const Case& c : {
             Case{"good S1", good, ""},
             Case{"good S0 and S9 with trailing text", std::string(S0_LINE) + "  ", ""},
             Case{"bad checksum", badSum, "checksum 0x"},
             Case{"cut short", good.substr(0, good.size() - 3), "the line is shorter than its byte count of 0x13 says"},
             Case{"not hexadecimal", "S1050G20ABCDG1", "\"0G\" is not a hexadecimal byte"},
             Case{"count too small", "S1020000FD", "a byte count of 0x02 leaves no room for the address and the checksum"},
             Case{"bad S9", "S9030000FD", "checksum 0xFD, but the record adds up to 0xFC"},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Read(JoinLines({S0_LINE, S1Row(0x7FF0), c.line, S9_LINE})), 1);
        if (c.problem.empty()) {
            EXPECT_EQ(image.RecordProblem(), std::nullopt);
        } else {
            ASSERT_TRUE(image.RecordProblem().has_value());
            EXPECT_EQ(image.RecordProblem()->rfind("line 3: " + c.problem, 0), 0U) << *image.RecordProblem();
        }
        EXPECT_EQ(image.m_s19Records.size(), 4U);
    }
    ASSERT_EQ(Read(JoinLines({S0_LINE, badSum, S1Row(0x8010), badSum, badSum, S9_LINE})), 1);
    ASSERT_TRUE(image.RecordProblem().has_value());
    EXPECT_EQ(image.RecordProblem()->rfind("line 2: checksum", 0), 0U);
    EXPECT_NE(image.RecordProblem()->find("(and 2 more lines)"), std::string::npos) << *image.RecordProblem();
}

}  // namespace
