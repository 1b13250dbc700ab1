// Reading S19 files into records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "FirmwareTestSupport.h"
#include "NamedCases.h"
#include "firmware/TextFileReader.h"

namespace {

using named_cases::PrintTo;

struct HexPairCase {
    const char* name;
    const char* text;
    int value;
};

class HexPairTest : public ::testing::TestWithParam<HexPairCase> {};

// A result of 0 is ambiguous: it stands for the pair "00" as well as for text that is no pair.
// Callers that need to tell them apart have to check the digits themselves.
TEST_P(HexPairTest, ConvertsOrGivesZero) {
    EXPECT_EQ(FirmwareImage::HexPairToByte(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Pairs, HexPairTest,
                         ::testing::Values(HexPairCase{"Zero", "00", 0x00}, HexPairCase{"Digits", "7F", 0x7F},
                                           HexPairCase{"MixedCase", "aB", 0xAB}, HexPairCase{"LowerCase", "ff", 0xFF},
                                           HexPairCase{"HighNotHex", "G1", 0x00}, HexPairCase{"LowNotHex", "1g", 0x00},
                                           HexPairCase{"LeadingBlank", " 1", 0x00}, HexPairCase{"OneDigit", "1", 0x00},
                                           HexPairCase{"ThreeDigits", "123", 0x00}, HexPairCase{"Empty", "", 0x00}),
                         named_cases::ByName());

using S19ReaderTest = FirmwareTest;

// The count is the byte count from the line, which covers the two address bytes, the data and the
// checksum. A record with 16 data bytes thus has 0x13, that is 19. The data is compared as text,
// so the case of its digits matters.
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
    ASSERT_EQ(image.Records().size(), 6u);
    auto record = image.Records().begin();
    // The checksum is the complement of the low byte of the sum of all bytes after the type: 0x06
    // + 0x48 + 0x44 + 0x52 is 0xE4, which gives 0x1B.
    ExpectRecord(*record++, "S0", 6, 0, "484452", 0x1B);
    ExpectRecord(*record++, "S1", 0x13, 0xE000, HexBytes(Bytes(0, 16)), 0x94);
    // The right checksum here would be 0xFA, but the reader stores the 0x00 that the line has and
    // still returns 1. A bad checksum is reported through RecordProblem() and does not stop the
    // read.
    ExpectRecord(*record++, "S1", 7, 0xE010, "aabbccdd", 0x00);
    // None of the S9 line's own fields are kept. The copy gives the list a last entry that repeats
    // data already held, which fits the build, where the last record makes no row.
    ExpectRecord(*record++, "S9", 7, 0xE010, "aabbccdd", 0x00);
    // A pair with a non-hex digit reads as 0.
    ExpectRecord(*record++, "S1", 5, 0x0020, "ABCD", 0x00);
    ExpectRecord(*record++, "S9", 5, 0x0020, "ABCD", 0x00);
    EXPECT_TRUE(messages.empty());
}

// The count 0x13 promises 16 data bytes and a checksum, but one data byte is all the line has. The
// record keeps the promised count, and the checksum that is not there reads as 0.
TEST_F(S19ReaderTest, LineShorterThanItsCountKeepsWhatIsThere) {
    ASSERT_EQ(Read(JoinLines({"S1130000AB", S9_LINE})), 1);
    ASSERT_EQ(image.Records().size(), 2u);
    ExpectRecord(image.Records().front(), "S1", 0x13, 0x0000, "AB", 0);
}

TEST_F(S19ReaderTest, LinesOfAnyLengthAreReadWhole) {
    // Characters past the checksum are read past, however many (and named as a bad record).
    const std::string longLine = S1Line(0x1000, Bytes(0, 16)) + std::string(20000, 'x');
    ASSERT_EQ(Read(JoinLines({longLine, S1Line(0x1010, Bytes(16, 16)), S9_LINE})), 1);
    ASSERT_EQ(image.Records().size(), 3u);
    // The last record is the S9 copy of the record at 0x1010, so these two checks show that the
    // line after the long one was read from its proper start.
    EXPECT_EQ(image.Records().back().m_address, 0x1010);
    EXPECT_EQ(image.Records().back().m_data, HexBytes(Bytes(16, 16)));
}

// Reading ends at the first line that is refused: the header and the record at 0x8000 stay, and
// the good record at 0x8010 behind it is never reached. Each pass expects two records again, so a
// read starts a fresh list and does not append. The reason for the stop is found in the fault of
// ReadReport(), not in the messages.
TEST_F(S19ReaderTest, RejectedLineStopsReadingWithoutMessage) {
    for (const std::string rejected : {"s1130000", "S2140000000000", "S30500000000",
                                       "S70500000000FA", "S804000000FB", "", "\r", " S1"}) {
        SCOPED_TRACE("line '" + rejected + "'");
        const std::string file = JoinLines({S0_LINE, S1Row(0x8000), rejected, S1Row(0x8010), S9_LINE});
        EXPECT_EQ(Read(file), 0);
        ASSERT_EQ(image.Records().size(), 2u);
        EXPECT_EQ(image.Records().back().m_address, 0x8000);
        EXPECT_TRUE(messages.empty());
    }
}

struct E600Case {
    const char* name;
    std::vector<std::string> lines;
    int result;
    // The list includes the inserted fixed row and the copy that an S9 line adds, which is why the
    // last address appears twice in the cases that have an end record.
    std::vector<int> addresses;  // of the records read
};

class E600RuleTest : public FirmwareTest, public ::testing::WithParamInterface<E600Case> {};

TEST_P(E600RuleTest, InsertsFixedRowOnlyWhenSecondRecordIsAtE600) {
    EXPECT_EQ(Read(JoinLines(GetParam().lines)), GetParam().result);
    std::vector<int> addresses;
    for (const S19Record& record : image.Records()) {
        addresses.push_back(record.m_address);
    }
    EXPECT_EQ(addresses, GetParam().addresses);
    // The fixed row is compared field by field only in the cases that expect it. Its count of 35
    // is 32 data bytes plus two address bytes and the checksum. The size test comes first so that
    // a list of one record is not indexed past its end.
    if (addresses.size() > 1 && addresses[1] == 0xDC80) {
        ExpectRecord(*std::next(image.Records().begin()), "S1", 35, 0xDC80,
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
    named_cases::ByName());

// The first read fills the list, so the empty list afterwards shows that reading an empty file
// succeeds and discards the earlier records.
TEST_F(S19ReaderTest, EmptyFileGivesEmptyList) {
    ASSERT_EQ(Read(JoinLines({S0_LINE, S9_LINE})), 1);
    EXPECT_EQ(Read(""), 1);
    EXPECT_TRUE(image.Records().empty());
    EXPECT_TRUE(messages.empty());
}

// Unlike an empty file, a file that cannot be opened leaves the list alone. The three records are
// the header, the data record and the S9 copy from the read before.
TEST_F(S19ReaderTest, FileThatCannotBeOpenedKeepsPreviousRecords) {
    ASSERT_EQ(Read(JoinLines({S0_LINE, S1Row(0x8000), S9_LINE})), 1);
    EXPECT_EQ(image.ReadS19File((dir.Path() / "missing.s19").string()), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"Read File Error !"});
    EXPECT_EQ(image.Records().size(), 3u);
}

// What is not a regular file, or is far too large for an S19 file, is not
// read at all: a FIFO would block the open, a device could stream forever.
TEST_F(S19ReaderTest, OnlyRegularFilesWithinTheBoundAreRead) {
    const std::filesystem::path fifo = dir.Path() / "fifo.s19";
    // Nothing ever opens this FIFO for writing, so a reader that opened it in the usual blocking
    // way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path() / "folder.s19");
    const std::filesystem::path huge = dir.Path() / "huge.s19";
    // The stream is a temporary, flushed and closed at the end of this statement. The file is
    // therefore complete before the next line changes its size.
    std::ofstream(huge) << S0_LINE;
    // One byte over the bound is the smallest size that must be refused. Growing the file this way
    // needs no 16 MiB of data to be written by the test.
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
        // A good file is read before each case, so every refusal is tried on an image that already
        // holds records and not only on a new one.
        ASSERT_EQ(Read(JoinLines({S0_LINE, S1Row(0x8000), S9_LINE})), 1);
        image.TakeMessages();
        EXPECT_EQ(image.ReadS19File(c.path), 0);
        // Exactly one message is expected, so nothing from the pass before may be left in the
        // list. The message is the same for every cause; the path and the actual reason are in
        // FileProblem().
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
             Case{"blanks after the checksum", std::string(S0_LINE) + "  ",
                  "\"  \" after the checksum: a record ends with its checksum"},
             Case{"a tab and a NUL after the checksum", good + std::string("\t\0", 2),
                  "\"\\x09\\x00\" after the checksum"},
             Case{"text after an end record", "S9030000FCxyz", "\"xyz\" after the checksum"},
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
        EXPECT_EQ(image.Records().size(), 4U);
    }
    ASSERT_EQ(Read(JoinLines({S0_LINE, badSum, S1Row(0x8010), badSum, badSum, S9_LINE})), 1);
    ASSERT_TRUE(image.RecordProblem().has_value());
    EXPECT_EQ(image.RecordProblem()->rfind("line 2: checksum", 0), 0U);
    EXPECT_NE(image.RecordProblem()->find("(and 2 more lines)"), std::string::npos) << *image.RecordProblem();
}

}  // namespace

namespace {

// A count record of the given type (S5 or S6) and count, with its checksum.
std::string CountLine(const std::string& type, unsigned count) {
    // An S5 record holds its count in two bytes and an S6 record in three; the byte count in front
    // adds one for the checksum. A count above 0xFFFF would lose its upper part in an S5 record.
    const unsigned bytes = type == "S5" ? 2 : 3;
    std::vector<int> fields = {static_cast<int>(bytes + 1)};
    // The index is tested and then lowered, so it runs from the highest byte down to 0 without the
    // unsigned value wrapping inside the loop. The count is thus written high byte first.
    for (unsigned i = bytes; i-- > 0;) {
        fields.push_back(static_cast<int>((count >> (8 * i)) & 0xFF));
    }
    int sum = 0;
    for (int byte : fields) {
        sum += byte;
    }
    // For S5 with a count of 3 the bytes are 03, 00 and 03, their sum is 6, and the complement is
    // 0xF9, giving "S5030003F9". The mask is needed because the complement of an int is negative
    // here.
    fields.push_back(~sum & 0xFF);
    return type + HexBytes(fields);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> lines;
    int result;
    // Independent of the result: a file without any records reads with result 1 and still has a
    // fault to explain why there will be no rows.
    std::string fault;  // empty: none
};


class S19RefusalTest : public FirmwareTest, public ::testing::WithParamInterface<RefusalCase> {};

// Whatever the reader does not take, it says on which line and what to do;
// the result and the records kept are what they always were.
TEST_P(S19RefusalTest, NamesTheLineAndWhatToDo) {
    const RefusalCase& c = GetParam();
    EXPECT_EQ(Read(JoinLines(c.lines)), c.result);
    // A missing fault and an empty text compare as equal here, so the cases can use "" for none.
    EXPECT_EQ(image.ReadReport().fault.value_or(""), c.fault);
    EXPECT_TRUE(messages.empty());
}

const std::string S2_LINE = "S2080080000102030471";
const std::string SIXTEEN_BIT =
    "this loader takes 16-bit addresses only: make the file with 16-bit addresses (srec_cat -address-length=2)";
const std::string END_RECORD =
    "make the file with an end record (srec_cat -execution-start-address=0; this loader does not use the address)";

INSTANTIATE_TEST_SUITE_P(
    Files, S19RefusalTest,
    ::testing::Values(
        RefusalCase{"Whole", {S0_LINE, S1Row(0x8000), S9_LINE}, 1, ""},
        RefusalCase{"S2", {S0_LINE, S2_LINE, S9_LINE}, 0, "line 2: an S2 record, with a 24-bit address; " + SIXTEEN_BIT},
        RefusalCase{"S3", {S0_LINE, S1Row(0x8000), "S30900008000010203046F", S9_LINE}, 0,
                    "line 3: an S3 record, with a 32-bit address; " + SIXTEEN_BIT},
        RefusalCase{"S7", {S0_LINE, S1Row(0x8000), "S70500000000FA"}, 0,
                    "line 3: an S7 end record, of a file with 32-bit addresses; " + SIXTEEN_BIT},
        RefusalCase{"S8", {S0_LINE, S1Row(0x8000), "S804000000FB"}, 0,
                    "line 3: an S8 end record, of a file with 24-bit addresses; " + SIXTEEN_BIT},
        RefusalCase{"S4", {S0_LINE, "S4030000FC"}, 0,
                    "line 2: an S4 record, a type that S19 files do not have; the file is damaged"},
        RefusalCase{"LowerCase", {S0_LINE, "s1130000000102030405060708090A0B0C0D0E0F74"}, 0,
                    "line 2: the record type \"s1\" is in lower case; record types are upper case (S1)"},
        RefusalCase{"EmptyLine", {S0_LINE, S1Row(0x8000), "", S9_LINE}, 0,
                    "line 3 is blank; an S19 file has no blank lines: remove it"},
        // A lone CR before the CR LF, and blanks only.
        RefusalCase{"CarriageReturn", {S0_LINE, "\r", S9_LINE}, 0,
                    "line 2 is blank; an S19 file has no blank lines: remove it"},
        RefusalCase{"Blanks", {S0_LINE, S1Row(0x8000), S9_LINE, " \t"}, 0,
                    "line 4 is blank; an S19 file has no blank lines: remove it"},
        RefusalCase{"LeadingBlank", {S0_LINE, " " + S1Row(0x8000), S9_LINE}, 0,
                    "line 2 starts with a blank; an S19 line starts with its record type (S0 to S9): remove the blank"},
        RefusalCase{"IntelHex", {":10800000000102030405060708090A0B0C0D0E0F68", ":00000001FF"}, 0,
                    "line 1 is Intel HEX, not S19: convert the file (srec_cat IN -intel -o OUT -motorola "
                    "-address-length=2 -obs=16 -execution-start-address=0)"},
        RefusalCase{"Text", {"Firmware 1.2 \"final\"\x01, see notes"}, 0,
                    "line 1 is not an S19 record: it starts \"Firmware 1.2 \\x22fi\" where an S19 line has its "
                    "record type (S0 to S9); the file is damaged or not an S19 file"},
        RefusalCase{"NoEndRecord", {S0_LINE, S1Row(0x8000), S1Row(0x8010)}, 0,
                    "line 3: the file ends without an end record (S9), and a file's last record makes no row, so the "
                    "data of line 3 would not be sent; " + END_RECORD},
        // A count record is no record: the data record before it is still the last.
        RefusalCase{"NoEndRecordAfterCount", {S0_LINE, S1Row(0x8000), CountLine("S5", 1)}, 0,
                    "line 2: the file ends without an end record (S9), and a file's last record makes no row, so the "
                    "data of line 2 would not be sent; " + END_RECORD},
        RefusalCase{"RecordAfterEnd", {S0_LINE, S1Row(0x8000), S9_LINE, S1Row(0x8010)}, 0,
                    "line 4: an S1 record after the end record (S9) of line 3; a file's last record makes no row, so "
                    "the data of line 4 would not be sent: nothing may follow the end record"},
        // Empty files are read as ever; the build then has nothing to make rows of.
        RefusalCase{"Empty", {}, 1, "the file is empty"},
        RefusalCase{"OnlyACount", {CountLine("S5", 0)}, 1,
                    "the file holds no S0, S1 or S9 records, only count records (S5, S6)"}),
    named_cases::ByName());

// A count record says how many data records came before it: checked like a
// checksum, and otherwise as if the line were not there.
TEST_F(S19ReaderTest, CountRecordsAreCheckedAndChangeNothingElse) {
    // The first data record is at 0xE600 and comes second in the file, so the fixed row is
    // inserted here too. A count line must not shift that position, and the inserted row must not
    // be counted: the right count stays 3.
    const std::vector<std::string> data = {S1Row(0xE600), S1Line(0xE610, Bytes(0, 5)), S1Row(0xE620)};
    const std::vector<std::string> plain = {S0_LINE, data[0], data[1], data[2], S9_LINE};
    ASSERT_EQ(Read(JoinLines(plain)), 1);
    // This has to be a copy, since each later read replaces the records in the image.
    const S19RecordList expected = image.Records();
    const auto same = [&expected](const S19RecordList& records) {
        // The form of std::equal with both end iterators also compares the lengths, so a record
        // too many or too few is noticed without reading past either list.
        return std::equal(records.begin(), records.end(), expected.begin(), expected.end(),
                          [](const S19Record& a, const S19Record& b) {
                              return a.m_type == b.m_type && a.m_count == b.m_count && a.m_address == b.m_address &&
                                     a.m_data == b.m_data && a.m_checksum == b.m_checksum;
                          });
    };
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string problem;  // empty: the count is right
    };
    // Each faulty line breaks one rule only. "S504000003F8" has a correct checksum, as 04 + 03 is
    // 7 and its complement is 0xF8, so just its byte count is reported. Count lines may stand
    // before the header and after the end record, and each is checked against the data records
    // read up to there.
    for (const Case& c : {
             Case{"S5 before the end record", {S0_LINE, data[0], data[1], data[2], CountLine("S5", 3), S9_LINE}, ""},
             Case{"S6", {S0_LINE, data[0], data[1], data[2], CountLine("S6", 3), S9_LINE}, ""},
             Case{"counts at the start and between", {CountLine("S5", 0), S0_LINE, data[0], CountLine("S5", 1), data[1],
                                                      data[2], S9_LINE, CountLine("S5", 3)}, ""},
             Case{"one too many", {S0_LINE, data[0], data[1], data[2], CountLine("S5", 4), S9_LINE},
                  "line 5: the count record (S5) says 4 data records, but 3 come before it"},
             Case{"one", {S0_LINE, data[0], CountLine("S6", 0), data[1], data[2], S9_LINE},
                  "line 3: the count record (S6) says 0 data records, but 1 comes before it"},
             Case{"byte count", {S0_LINE, data[0], data[1], data[2], "S504000003F8", S9_LINE},
                  "line 5: a count record (S5) holds 2 count bytes and a checksum, so its byte count is 0x03, not 0x04"},
             Case{"checksum", {S0_LINE, data[0], data[1], data[2], "S5030003F8", S9_LINE},
                  "line 5: checksum 0xF8, but the record adds up to 0xF9"},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Read(JoinLines(c.lines)), 1);
        EXPECT_TRUE(same(image.Records()));
        EXPECT_EQ(image.RecordProblem().value_or(""), c.problem);
        // A wrong count is a problem of one record, not a refusal, so the fault stays empty and
        // the read succeeds.
        EXPECT_EQ(image.ReadReport().fault, std::nullopt);
    }
    EXPECT_TRUE(messages.empty());
}

// The first data record that the rows cannot take as it is, kept to explain
// rows of the wrong shape.
TEST_F(S19ReaderTest, RecordsOfAnotherShapeAreNoted) {
    const std::string block = "records must hold 16 bytes each, aligned: srec_cat -obs=16";
    struct Case {
        std::vector<std::string> lines;
        std::string shape;
    };
    for (const Case& c : {
             // A long header and a short last record are as they should be.
             Case{{"S0" + S1Line(0, Bytes(0x41, 20)).substr(2), S1Row(0x8000), S1Line(0x8010, Bytes(0, 3)), S9_LINE},
                  ""},
             Case{{S0_LINE, S1Row(0x8000), S1Line(0x8010, Bytes(0, 32)), S1Line(0x8030, Bytes(0, 17)), S9_LINE},
                  "line 3: a record of 32 data bytes; " + block},
             Case{{S0_LINE, S1Row(0x8000), S1Line(0x8018, Bytes(0, 8)), S9_LINE},
                  "line 3: a record at 0x8018, off the 16-byte grid; " + block +
                      " -output-block-alignment, with data that starts off the grid filled to it "
                      "(-fill 0xFF -within IN -range-padding 16)"},
         }) {
        SCOPED_TRACE(c.shape);
        // The shape is only a note for later: the read still returns 1.
        ASSERT_EQ(Read(JoinLines(c.lines)), 1);
        EXPECT_EQ(image.ReadReport().shape.value_or(""), c.shape);
    }
}

}  // namespace
