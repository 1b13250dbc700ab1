/*
 * Words the reasons why an S19 file makes no image, each text opening with the line concerned
 * where there is one. RefusedLine sorts a line the reader did not take by its first two
 * characters, MissingEnd and NoRecords judge the file as a whole, and RecordShape tests a record
 * already taken. Nothing is kept between calls, and the srec_cat advice stands in shared
 * constants.
 */
#include "firmware/S19Faults.h"

#include <algorithm>
#include <cctype>

#include "base/PrintableBytes.h"

namespace {

constexpr const char* SIXTEEN_BIT_ADVICE = "make the file with 16-bit addresses (srec_cat -address-length=2)";
// RecordShape appends further options right after this text, so it has to end inside the srec_cat
// command.
constexpr const char* BLOCK_ADVICE = "records must hold 16 bytes each, aligned: srec_cat -obs=16";
constexpr const char* END_ADVICE =
    "make the file with an end record (srec_cat -execution-start-address=0; this loader does not use the address)";
// The whole conversion of another format, for a file that is not S19 at all.
constexpr const char* CONVERSION = "srec_cat IN -intel -o OUT -motorola -address-length=2 -obs=16 "
                                   "-execution-start-address=0";
// A record's data bytes are what its byte count says, less address and checksum.
constexpr int COUNT_OVERHEAD = 3;
// Both the most data bytes a record may hold and the spacing of the address grid; the advice texts
// spell out the same 16.
constexpr int RECORD_STEP = 16;
// How much of a line that is not S19 the text shows.
constexpr std::size_t SHOWN_CHARS = 16;

std::string LineName(std::size_t lineNumber) { return "line " + std::to_string(lineNumber); }

bool Blank(std::string_view line) {
    // True for an empty line too, which is what lets RefusedLine read line[0] after this test. The
    // cast is needed because isspace is undefined for negative char values.
    return std::all_of(line.begin(), line.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string S19Faults::RefusedLine(std::size_t lineNumber, std::string_view line) {
    const std::string name = LineName(lineNumber);
    if (Blank(line)) {
        return name + " is blank; an S19 file has no blank lines: remove it";
    }
    // A line of one character has no second one; the zero fits none of the digit tests, so a lone
    // "S" gets the last text.
    const char digit = line.size() >= 2 ? line[1] : '\0';
    if (line[0] == 'S' && (digit == '2' || digit == '3')) {
        return name + ": an S" + digit + " record, with a " + (digit == '2' ? "24" : "32") +
               "-bit address; this loader takes 16-bit addresses only: " + SIXTEEN_BIT_ADVICE;
    }
    if (line[0] == 'S' && (digit == '7' || digit == '8')) {
        return name + ": an S" + digit + " end record, of a file with " + (digit == '8' ? "24" : "32") +
               "-bit addresses; this loader takes 16-bit addresses only: " + SIXTEEN_BIT_ADVICE;
    }
    // S2, S3, S7 and S8 have returned above; with S0, S1, S5, S6 and S9 taken by the reader, S4 is
    // left.
    if (line[0] == 'S' && Digit(digit)) {
        return name + ": an S" + digit + " record, a type that S19 files do not have; the file is damaged";
    }
    if (line[0] == 's' && Digit(digit)) {
        return name + ": the record type \"s" + digit + "\" is in lower case; record types are upper case (S" +
               digit + ")";
    }
    if (line[0] == ':') {
        return name + " is Intel HEX, not S19: convert the file (" + CONVERSION + ")";
    }
    if (std::isspace(static_cast<unsigned char>(line[0]))) {
        return name + " starts with a blank; an S19 line starts with its record type (S0 to S9): remove the blank";
    }
    return name + " is not an S19 record: it starts " + QuotedBytes(line.substr(0, SHOWN_CHARS), SHOWN_CHARS) +
           " where an S19 line has its record type (S0 to S9); the file is damaged or not an S19 file";
}

std::string S19Faults::MissingEnd(std::size_t lastLine, std::string_view lastType, std::size_t endLine) {
    const std::string last = LineName(lastLine);
    if (endLine == 0) {
        return last + ": the file ends without an end record (S9), and a file's last record makes no row, so the "
                      "data of " + last + " would not be sent; " + END_ADVICE;
    }
    return last + ": an " + std::string(lastType) + " record after the end record (S9) of " + LineName(endLine) +
           "; a file's last record makes no row, so the data of " + last +
           " would not be sent: nothing may follow the end record";
}

std::string S19Faults::NoRecords(std::size_t lines) {
    return lines == 0 ? "the file is empty" : "the file holds no S0, S1 or S9 records, only count records (S5, S6)";
}

std::optional<std::string> S19Faults::RecordShape(std::size_t lineNumber, const S19Record& record) {
    // The count takes in two address bytes and the checksum: a count of 19 leaves 16 data bytes
    // and passes, 20 leaves 17 and is refused.
    const int bytes = record.m_count - COUNT_OVERHEAD;
    if (bytes > RECORD_STEP) {
        return LineName(lineNumber) + ": a record of " + std::to_string(bytes) + " data bytes; " + BLOCK_ADVICE;
    }
    // 0x0108 leaves 8 and is refused, 0x0110 passes. A record with both faults is told only about
    // its size.
    if (record.m_address % RECORD_STEP != 0) {
        return LineName(lineNumber) + ": a record at " + HexNumber(static_cast<unsigned>(record.m_address), 4) +
               ", off the 16-byte grid; " + BLOCK_ADVICE +
               " -output-block-alignment, with data that starts off the grid filled to it "
               "(-fill 0xFF -within IN -range-padding 16)";
    }
    return std::nullopt;
}
