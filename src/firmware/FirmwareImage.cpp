#include "firmware/FirmwareImage.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <new>
#include <utility>

#include "base/LinkMode.h"
#include "base/ReplacingFile.h"
#include "firmware/HexDigits.h"
#include "firmware/S19CountRecord.h"
#include "firmware/S19Faults.h"
#include "firmware/S19LineCheck.h"
#include "firmware/S19Memory.h"
#include "firmware/TextFileReader.h"
#include "firmware/TransferProfile.h"

namespace {

constexpr const char* READ_FILE_ERROR = "Read File Error !";
constexpr const char* S19_FILE_ERROR_A = "S19 File Error (A) !";
constexpr const char* S19_FILE_ERROR_B = "S19 File Error (B) !";
constexpr const char* TXT_WRITE_ERROR = "TXT File Write Error !";
constexpr const char* BIN_WRITE_ERROR = "BIN File Write Error !";

// The builder works in steps of one full S1 record.
constexpr int RECORD_STEP = 16;
// Address, data and checksum bytes: the count field minus this is the data length.
constexpr int COUNT_OVERHEAD = 3;
constexpr int NO_ROW_LIMIT = 0xFFFF;
// The image files are written in pieces of about this size.
constexpr std::size_t WRITE_CHUNK_BYTES = 16 * 1024;
// tmp.bin gives size and length one byte each.
constexpr int MAX_ROW_BYTES = 0xFF - 4;
// Long loops look at the stop flag once per this many steps: a few
// milliseconds of work at most, and nothing measurable in a preparation.
constexpr std::size_t STOP_CHECK_STEPS = 4096;

// A UPS file whose second record is at 0xE600 gets this row in second place.
// Wanted: the UPS expects this fixed row with such files; it is not read
// from the file and is never checked against it.
constexpr int E600_TRIGGER = 0xE600;
constexpr int E600_ROW_ADDRESS = 0xDC80;
constexpr int E600_ROW_COUNT = 0x23;
constexpr int E600_ROW_CHECKSUM = 0x11;
constexpr const char* E600_ROW_DATA = "FFFFFFFFFFFFFFFFFFFFFFFF45E68CFCFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

// The UPS order: how many built rows it drops, where it finds the row it
// marks, and the markers.
constexpr std::size_t HID_DROPPED_ROWS = 3;
constexpr std::size_t HID_FAMILY2_FROM_END = 4;
constexpr std::ptrdiff_t HID_FAMILY1_ROWS_BEFORE = 3;
constexpr int HID_FAMILY1_MARKED_ADDRESS = 0xFA30;
constexpr std::size_t SERIAL_DROPPED_ROWS = 1;
constexpr int SERIAL_MARKED_ADDRESS = 0xFA00;
constexpr const char* MARKER_FAMILY2 = "Fb20";
constexpr const char* MARKER_MARKED = "FD00";
constexpr std::size_t MARKER_CUT_CHARS = 4;
constexpr const char* TOO_FEW_ROWS_TO_ORDER = "Too few image rows to put in UPS update order";

// The record types the reader takes as records.
bool TakenType(std::string_view type) { return type == "S0" || type == "S1" || type == "S9"; }

// Characters [first, first + count) of a line, cut short at its end.
std::string_view Field(std::string_view line, std::size_t first, std::size_t count) {
    return first >= line.size() ? std::string_view() : line.substr(first, count);
}

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return std::string(text, static_cast<std::size_t>(std::clamp(length, 0, int{sizeof text} - 1)));
}

// The three numbers of a row as tmp.txt and tmp.bin print them: lower-case
// hexadecimal with at least 2, 4 and 2 digits, each followed by the
// separator. The same text as "%02x%s%04x%s%02x%s" would give, without
// going through printf for each of the thousands of rows of an image.
class RowHeader {
public:
    RowHeader(const RawBlock& block, std::string_view separator) {
        Put(static_cast<unsigned>(block.m_size), 2, separator);
        Put(static_cast<unsigned>(block.m_address), 4, separator);
        Put(static_cast<unsigned>(block.m_length), 2, separator);
    }

    std::string_view Text() const { return {m_text.data(), m_size}; }

private:
    static constexpr std::size_t MAX_SEPARATOR = 1;

    void Put(unsigned value, std::size_t minDigits, std::string_view separator) {
        constexpr std::string_view DIGITS = "0123456789abcdef";
        std::size_t digits = 1;
        while (digits < 2 * sizeof value && (value >> (4 * digits)) != 0) {
            ++digits;
        }
        for (std::size_t pad = digits; pad < minDigits; ++pad) {
            m_text[m_size++] = '0';
        }
        for (std::size_t digit = digits; digit-- > 0;) {
            m_text[m_size++] = DIGITS[(value >> (4 * digit)) & 0xFU];
        }
        const std::size_t separatorChars = std::min(separator.size(), MAX_SEPARATOR);
        separator.copy(m_text.data() + m_size, separatorChars);
        m_size += separatorChars;
    }

    // Three numbers of up to 8 digits, each with its separator.
    std::array<char, 3 * (2 * sizeof(unsigned) + MAX_SEPARATOR)> m_text{};
    std::size_t m_size = 0;
};

// Text turned into bytes two characters at a time, as HexPairToByte does
// it; a last odd character is a pair too short to read and gives 0.
void AppendPairBytes(std::string& out, std::string_view text) {
    const std::size_t first = out.size();
    out.resize(first + (text.size() + 1) / 2);
    char* byte = out.data() + first;
    std::size_t at = 0;
    for (; at + 1 < text.size(); at += 2) {
        *byte++ = static_cast<char>(HexDigits::PairValue(text[at], text[at + 1]));
    }
    if (at < text.size()) {
        *byte = '\0';
    }
}

void AppendTextLine(std::string& out, const RawBlock& block) {
    out += RowHeader(block, "-").Text();
    out += block.m_data;
}

// The record is the pairs of the numbers and the data as one text: a number
// wider than its field would shift every pair after it. With an even number
// of digits in front, the data's pairs are its own.
void AppendBinRecord(std::string& out, std::string& text, const RawBlock& block) {
    const RowHeader header(block, "");
    if (header.Text().size() % 2 == 0) {
        AppendPairBytes(out, header.Text());
        AppendPairBytes(out, block.m_data);
        return;
    }
    text.assign(header.Text());
    text += block.m_data;
    AppendPairBytes(out, text);
}

void AppendFill(RawBlock& block, int bytes) {
    block.m_data.append(2 * static_cast<std::size_t>(bytes), 'F');
}

}  // namespace

ImageSettings ImageSettings::For(const TransferProfile& transfer, ModelFamily family) {
    return {transfer.link, static_cast<int>(transfer.firmware), static_cast<int>(family), transfer.rowSize};
}

void FirmwareImage::Configure(const Settings& settings) {
    m_link = settings.link;
    m_target = settings.target;
    m_family = settings.family;
    m_rowSize = settings.rowSize;
}

std::vector<std::string> FirmwareImage::TakeMessages() {
    return std::exchange(m_messages, {});
}

void FirmwareImage::SetStopFlag(const StopFlag* stop) { m_stop = stop; }

bool FirmwareImage::StopRequested() const {
    if (m_stop != nullptr && m_stop->IsRequested()) {
        m_stopped = true;
    }
    return m_stopped;
}

bool FirmwareImage::StopAsked(std::size_t step) const {
    return step % STOP_CHECK_STEPS == 0 ? StopRequested() : m_stopped;
}

void FirmwareImage::KeepBox(const std::string& text) {
    m_messages.push_back(text);
}

// ---------------------------------------------------------------------------
// S19 reading

std::uint8_t FirmwareImage::HexPairToByte(std::string_view text) {
    return text.size() == 2 ? HexDigits::PairValue(text[0], text[1]) : 0;
}

int FirmwareImage::ParseS19Line(S19Record& record, std::string_view line) {
    try {
        const std::string_view type = line.substr(0, 2);
        record.m_type.assign(type);
        if (!TakenType(type)) {
            return 0;
        }
        // An S9 line keeps what the line before left in the record.
        if (type == "S9") {
            return 1;
        }
        record.m_count = HexPairToByte(Field(line, 2, 2));
        record.m_address = HexPairToByte(Field(line, 4, 2)) * 256 + HexPairToByte(Field(line, 6, 2));
        const int dataChars = 2 * record.m_count - 2 * COUNT_OVERHEAD;
        if (dataChars > 0) {
            record.m_data.assign(Field(line, 8, static_cast<std::size_t>(dataChars)));
        } else {
            record.m_data.clear();
        }
        // The checksum follows the data the count announces, wherever that is.
        record.m_checksum = HexPairToByte(Field(line, static_cast<std::size_t>(8 + dataChars), 2));
        return 1;
    } catch (const std::bad_alloc&) {
        KeepBox(S19_FILE_ERROR_A);
        return 0;
    }
}

int FirmwareImage::ReadS19File(const std::string& path) {
    m_stopped = false;
    m_firstBadRecord.clear();
    m_badRecords = 0;
    m_readReport = S19ReadReport();
    TextFileReader file;
    if (!file.Open(path)) {
        m_fileProblem = path + ": " + file.Problem();
        KeepBox(READ_FILE_ERROR);
        return 0;
    }
    m_fileProblem.clear();
    int result = 1;
    try {
        S19Record working;
        m_s19Records.clear();
        std::string line;
        std::size_t lineNumber = 0;
        std::size_t lastLine = 0;  // of the last record taken
        std::size_t endLine = 0;   // of the last end record
        for (;;) {
            const TextFileReader::Status status = file.ReadLine(line);
            if (status == TextFileReader::Status::End) {
                break;
            }
            if (status == TextFileReader::Status::Error) {
                m_fileProblem = path + ": " + file.Problem();
                file.Close();
                KeepBox(READ_FILE_ERROR);
                return 0;
            }
            ++lineNumber;
            if (StopAsked(lineNumber)) {
                break;
            }
            // A count record makes no record: it leaves the working record
            // alone, so that an S9 after it copies the last data record.
            if (S19CountRecord::Is(line)) {
                ++m_readReport.types[static_cast<std::size_t>(line[1] - '0')];
                if (auto problem = S19CountRecord::Problem(line, m_readReport.types[1])) {
                    NoteBadRecord(lineNumber, *problem);
                }
                continue;
            }
            if (ParseS19Line(working, line) == 0) {
                if (!TakenType(std::string_view(line).substr(0, 2))) {
                    m_readReport.fault = S19Faults::RefusedLine(lineNumber, line);
                }
                result = 0;
                break;
            }
            CheckRecordLine(lineNumber, line);
            TallyRecord(lineNumber, working);
            lastLine = lineNumber;
            endLine = working.m_type == "S9" ? lineNumber : endLine;
            m_s19Records.push_back(working);
        }
        m_readReport.lines = lineNumber;
        if (result == 1 && !m_stopped) {
            result = CheckEnd(lineNumber, lastLine, endLine);
        }
    } catch (const std::bad_alloc&) {
        KeepBox(S19_FILE_ERROR_A);
        result = 0;
    }
    if (m_stopped) {
        return 0;
    }
    ApplyE600Rule();
    if (!file.Close()) {
        KeepBox(READ_FILE_ERROR);
        return 0;
    }
    return result;
}

void FirmwareImage::TallyRecord(std::size_t lineNumber, const S19Record& record) {
    ++m_readReport.types[static_cast<std::size_t>(record.m_type[1] - '0')];
    if (record.m_type == "S1" && !m_readReport.shape) {
        m_readReport.shape = S19Faults::RecordShape(lineNumber, record);
    }
}

// An empty file is read as ever (the build then has nothing to make rows
// of); a file whose last record is not the end record is refused, as that
// record would silently make no row.
int FirmwareImage::CheckEnd(std::size_t lines, std::size_t lastLine, std::size_t endLine) {
    if (m_s19Records.empty()) {
        m_readReport.fault = S19Faults::NoRecords(lines);
        return 1;
    }
    if (m_s19Records.back().m_type != "S9") {
        m_readReport.fault = S19Faults::MissingEnd(lastLine, m_s19Records.back().m_type, endLine);
        return 0;
    }
    return 1;
}

void FirmwareImage::CheckRecordLine(std::size_t lineNumber, std::string_view line) {
    if (const std::optional<std::string> problem = S19LineCheck::Problem(line)) {
        NoteBadRecord(lineNumber, *problem);
    }
}

void FirmwareImage::NoteBadRecord(std::size_t lineNumber, const std::string& problem) {
    if (m_badRecords++ == 0) {
        m_firstBadRecord = "line " + std::to_string(lineNumber) + ": " + problem;
    }
}

std::optional<std::string> FirmwareImage::RecordProblem() const {
    if (m_badRecords == 0) {
        return std::nullopt;
    }
    if (m_badRecords == 1) {
        return m_firstBadRecord;
    }
    const std::size_t more = m_badRecords - 1;
    return m_firstBadRecord + " (and " + std::to_string(more) + (more == 1 ? " more line)" : " more lines)");
}

void FirmwareImage::ApplyE600Rule() {
    if (m_s19Records.size() < 2 || std::next(m_s19Records.begin())->m_address != E600_TRIGGER) {
        return;
    }
    try {
        S19Record row;
        row.m_type = "S1";
        row.m_count = E600_ROW_COUNT;
        row.m_address = E600_ROW_ADDRESS;
        row.m_data = E600_ROW_DATA;
        row.m_checksum = E600_ROW_CHECKSUM;
        m_s19Records.insert(std::next(m_s19Records.begin()), std::move(row));
        m_readReport.fixedRowInserted = true;
    } catch (const std::bad_alloc&) {
        KeepBox(S19_FILE_ERROR_A);
    }
}

// ---------------------------------------------------------------------------
// Rows

void FirmwareImage::StartRawBlock(RawBlock& block, const S19Record& record) {
    block = RawBlock();
    block.m_address = record.m_address;
    block.m_length = record.m_count - COUNT_OVERHEAD;
    block.m_data = record.m_data;
}

void FirmwareImage::FillToRowSize(RawBlock& block) const {
    const int rest = block.m_length % m_rowSize;
    if (rest != 0) {
        const int missing = m_rowSize - rest;
        AppendFill(block, missing);
        block.m_length += missing;
        block.m_size += missing;
    }
}

void FirmwareImage::FillToMultiple(RawBlock& block, int n) {
    const int rest = block.m_length % n;
    if (rest != 0) {
        const int missing = n - rest;
        AppendFill(block, missing);
        block.m_length += missing;
    }
}

std::optional<std::string> FirmwareImage::CheckBuildInput() const {
    if (m_rowSize != 16 && m_rowSize != 32 && m_rowSize != 128) {
        return Format("Image row size %d is not 16, 32 or 128", m_rowSize);
    }
    // The first row's record must be followed by at least one more: the last
    // record never makes a row.
    const std::size_t needed = m_target == TARGET_CARD ? 3 : 2;
    if (!m_s19Records.empty() && m_s19Records.size() < needed) {
        return "Too few S19 records to build an image";
    }
    return std::nullopt;
}

int FirmwareImage::BuildRawBlocks() {
    m_rawBlocks.clear();
    m_frontCopies = 0;
    if (m_s19Records.empty()) {
        KeepBox(S19_FILE_ERROR_B);
        return 0;
    }
    if (CheckBuildInput()) {
        return 0;
    }
    auto record = m_s19Records.cbegin();
    if (m_target == TARGET_CARD) {
        ++record;  // the S0 header, normally
    }
    RowState state;
    StartRow(state, *record, RECORD_STEP);
    state.limit = NO_ROW_LIMIT;
    for (std::size_t step = 1;; ++step) {
        if (StopAsked(step)) {
            return 0;
        }
        if (!state.hold) {
            ++record;
        }
        if (std::next(record) == m_s19Records.cend()) {
            FinishRow(state.row);
            return 1;
        }
        state.hold = false;
        const int low = record->m_address & 0xFF;
        if (low % m_rowSize != 0 && record->m_address < state.limit) {
            ContinueRow(state, *record);
        } else {
            BeginRow(state, *record);
        }
    }
}

void FirmwareImage::StartRow(RowState& state, const S19Record& record, int expectedOffset) const {
    StartRawBlock(state.row, record);
    state.expected = state.row.m_address + expectedOffset;
    state.firstOnly = true;
}

// A record off a row boundary and below the row limit.
void FirmwareImage::ContinueRow(RowState& state, const S19Record& record) {
    RawBlock& row = state.row;
    if (row.m_length + RECORD_STEP > m_rowSize) {
        FinishRow(row);
        StartRow(state, record, record.m_count - COUNT_OVERHEAD);
    } else if (record.m_address != state.expected) {
        PadFirstRecord(state);
        AppendFill(row, RECORD_STEP);
        row.m_length += RECORD_STEP;
        state.hold = true;
        state.expected += RECORD_STEP;
    } else {
        PadFirstRecord(state);
        const int length = record.m_count - COUNT_OVERHEAD;
        row.m_length += length;
        row.m_data += record.m_data;
        if (length < RECORD_STEP) {
            FillToMultiple(row, RECORD_STEP);
        }
        state.expected += RECORD_STEP;
    }
}

// A record on a row boundary, or past the limit: it starts the next row.
void FirmwareImage::BeginRow(RowState& state, const S19Record& record) {
    const int low = record.m_address & 0xFF;
    state.limit = low < m_rowSize ? record.m_address + m_rowSize - low
                                  : record.m_address + 2 * m_rowSize - low;
    FinishRow(state.row);
    StartRow(state, record, RECORD_STEP);
}

// A short record that opens a row is filled up to where the row expects the
// next record (16 bytes on) before anything joins it, so that what follows
// lands at its own address and not 16 - n bytes early.
void FirmwareImage::PadFirstRecord(RowState& state) const {
    if (!state.firstOnly) {
        return;
    }
    state.firstOnly = false;
    RawBlock& row = state.row;
    const int missing = state.expected - row.m_address - row.m_length;
    if (missing > 0) {
        AppendFill(row, missing);
        row.m_length += missing;
    }
}

// The row goes into the list as it is; the caller starts the next one afresh.
void FirmwareImage::FinishRow(RawBlock& row) {
    row.m_size += row.m_length;
    FillToRowSize(row);
    m_rawBlocks.push_back(std::move(row));
}

// ---------------------------------------------------------------------------
// UPS order

void FirmwareImage::MarkRow(RawBlock& row, std::string_view marker) const {
    std::string& data = row.m_data;
    const std::size_t kept = data.find_last_not_of('F');
    data.erase(kept == std::string::npos ? 0 : kept + 1);
    data.erase(data.size() - std::min(data.size(), MARKER_CUT_CHARS));
    data += marker;
    const std::size_t rowChars = 2 * static_cast<std::size_t>(std::max(m_rowSize, 0));
    if (data.size() < rowChars) {
        data.append(rowChars - data.size(), 'F');
    }
}

std::optional<std::string> FirmwareImage::ReorderForUpsUpdate() {
    if (m_link == LINK_HID && m_family == 2) {
        return ReorderHidFamily2();
    }
    if (m_link == LINK_HID && m_family == 1) {
        return ReorderHidFamily1();
    }
    if (m_link == LINK_SERIAL) {
        return ReorderSerial();
    }
    return std::nullopt;
}

RawBlockList::const_iterator FirmwareImage::FindLastRowAt(RawBlockList::const_iterator first,
                                                                  int address) const {
    for (auto row = m_rawBlocks.cend(); row != first;) {
        --row;
        if (row->m_address == address) {
            return row;
        }
    }
    return m_rawBlocks.cend();
}

// The last row at the address among the rows that the order keeps.
std::optional<std::string> FirmwareImage::FindRowToMark(std::size_t dropped, int address,
                                                        RawBlockList::const_iterator& found) const {
    if (m_rawBlocks.size() < dropped) {
        return TOO_FEW_ROWS_TO_ORDER;
    }
    found = FindLastRowAt(std::next(m_rawBlocks.cbegin(), dropped), address);
    if (found == m_rawBlocks.cend()) {
        return Format("No image row at 0x%04X for the UPS update order", address);
    }
    return std::nullopt;
}

RawBlock FirmwareImage::MarkedCopy(const RawBlock& row, std::string_view marker) const {
    RawBlock copy = row;
    MarkRow(copy, marker);
    return copy;
}

void FirmwareImage::ReplaceFront(std::size_t dropped, std::vector<RawBlock> copies) {
    m_rawBlocks.erase(m_rawBlocks.begin(), std::next(m_rawBlocks.begin(), dropped));
    m_rawBlocks.insert(m_rawBlocks.begin(), copies.begin(), copies.end());
    m_frontCopies = copies.size();
}

// The fourth row from the end, the marked last row, then rows 4 to n.
std::optional<std::string> FirmwareImage::ReorderHidFamily2() {
    if (m_rawBlocks.size() < HID_DROPPED_ROWS + HID_FAMILY2_FROM_END) {
        return TOO_FEW_ROWS_TO_ORDER;
    }
    ReplaceFront(HID_DROPPED_ROWS, {*std::prev(m_rawBlocks.cend(), HID_FAMILY2_FROM_END),
                                    MarkedCopy(m_rawBlocks.back(), MARKER_FAMILY2)});
    return std::nullopt;
}

// The third and second rows before the 0xFA30 row, the marked 0xFA30 row,
// then rows 4 to n.
std::optional<std::string> FirmwareImage::ReorderHidFamily1() {
    RawBlockList::const_iterator found;
    if (auto problem = FindRowToMark(HID_DROPPED_ROWS, HID_FAMILY1_MARKED_ADDRESS, found)) {
        return problem;
    }
    if (std::distance(std::next(m_rawBlocks.cbegin(), HID_DROPPED_ROWS), found) < HID_FAMILY1_ROWS_BEFORE) {
        return Format("Fewer than three image rows before 0x%04X for the UPS update order",
                      HID_FAMILY1_MARKED_ADDRESS);
    }
    ReplaceFront(HID_DROPPED_ROWS,
                 {*std::prev(found, 3), *std::prev(found, 2), MarkedCopy(*found, MARKER_MARKED)});
    return std::nullopt;
}

// The marked 0xFA00 row, then rows 2 to n.
std::optional<std::string> FirmwareImage::ReorderSerial() {
    RawBlockList::const_iterator found;
    if (auto problem = FindRowToMark(SERIAL_DROPPED_ROWS, SERIAL_MARKED_ADDRESS, found)) {
        return problem;
    }
    ReplaceFront(SERIAL_DROPPED_ROWS, {MarkedCopy(*found, MARKER_MARKED)});
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Checks of the finished image

std::optional<std::string> FirmwareImage::CheckImageRows() const {
    if (m_rawBlocks.empty()) {
        return "The image has no rows";
    }
    for (const RawBlock& row : m_rawBlocks) {
        if (auto problem = CheckRowShape(row)) {
            return problem;
        }
    }
    return CheckRowData();
}

std::optional<std::string> FirmwareImage::CheckRowShape(const RawBlock& row) const {
    if (row.m_length > MAX_ROW_BYTES) {
        return Format("Image row at 0x%04X has %d data bytes, too many for %s", row.m_address,
                      row.m_length, IMAGE_BIN_FILE);
    }
    if (row.m_length != m_rowSize || row.m_size != m_rowSize + 4) {
        return Format("Image row at 0x%04X is not %d bytes long", row.m_address, m_rowSize);
    }
    if (row.m_data.size() != 2 * static_cast<std::size_t>(row.m_length)) {
        return Format("Image row at 0x%04X has %zu hex digits instead of %d", row.m_address,
                      row.m_data.size(), 2 * row.m_length);
    }
    if (row.m_address % RECORD_STEP != 0) {
        return Format("Image row at 0x%04X is off the 16-byte grid", row.m_address);
    }
    return std::nullopt;
}

// The marked copies at the front differ from the file on purpose; every other
// row must hold the file's bytes or fill.
std::optional<std::string> FirmwareImage::CheckRowData() const {
    const S19Memory memory(m_s19Records);
    auto row = m_rawBlocks.cbegin();
    std::advance(row, std::min(m_frontCopies, m_rawBlocks.size()));
    for (std::size_t step = 1; row != m_rawBlocks.cend(); ++row, ++step) {
        if (StopAsked(step)) {
            return "The preparation was stopped";
        }
        // The row's shape is checked already: it has two digits per byte.
        const char* digits = row->m_data.data();
        for (int offset = 0; offset < row->m_length; ++offset, digits += 2) {
            const std::uint8_t value = HexDigits::PairValue(digits[0], digits[1]);
            if (!memory.Allows(row->m_address + offset, value)) {
                return Format("Image row at 0x%04X does not match the file at 0x%04X", row->m_address,
                              row->m_address + offset);
            }
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Image files

// Writes what appendRow makes of every row, in pieces of about
// WRITE_CHUNK_BYTES: a few writes instead of one for each of the thousands of
// rows of an image, from a buffer that stays small. The file goes beside its
// place; the caller puts it there.
template <typename AppendRow>
bool FirmwareImage::WriteRowFile(ReplacingFile& file, const std::string& name, AppendRow appendRow) {
    bool ok = file.Create(name);
    std::string buffer;
    for (auto row = m_rawBlocks.cbegin(); ok && row != m_rawBlocks.cend(); ++row) {
        appendRow(buffer, *row);
        if (buffer.size() >= WRITE_CHUNK_BYTES) {
            ok = !StopRequested() && file.Write(buffer);
            buffer.clear();
        }
    }
    ok = ok && file.Write(buffer);
    m_fileProblem = file.Problem();
    return ok;
}

bool FirmwareImage::WriteText(ReplacingFile& file, const std::string& name) {
    try {
        if (WriteRowFile(file, name, [](std::string& out, const RawBlock& row) {
                AppendTextLine(out, row);
                out += "\r\n";  // the line end of a text-mode file
            })) {
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    file.Discard();
    if (!m_stopped) {
        KeepBox(TXT_WRITE_ERROR);
    }
    return false;
}

int FirmwareImage::WriteTextFile() {
    m_pendingText = std::make_unique<ReplacingFile>();
    if (WriteText(*m_pendingText, IMAGE_TXT_FILE)) {
        return 1;
    }
    m_pendingText.reset();
    return 0;
}

int FirmwareImage::WriteTextFile(const std::string& name) {
    ReplacingFile file;
    if (!WriteText(file, name)) {
        return 0;
    }
    if (file.Commit()) {
        return 1;
    }
    m_fileProblem = file.Problem();
    KeepBox(TXT_WRITE_ERROR);
    return 0;
}

bool FirmwareImage::AppendImageBytes(std::string& bytes) const {
    // Exact for rows of the usual shape: m_rowSize data bytes and four more.
    bytes.reserve(bytes.size() + m_rawBlocks.size() * static_cast<std::size_t>(std::max(m_rowSize, 0) + 4));
    std::string record;
    std::size_t step = 0;
    for (const RawBlock& row : m_rawBlocks) {
        if (StopAsked(++step)) {
            return false;
        }
        AppendBinRecord(bytes, record, row);
    }
    return true;
}

std::string FirmwareImage::ImageBytes() const {
    std::string bytes;
    AppendImageBytes(bytes);
    return bytes;
}

// The whole file is built in one buffer, as the transfer is to send exactly
// these bytes (TakeBinBytes).
int FirmwareImage::WriteBinFile(const std::string& name) {
    m_binBytes.clear();
    const std::unique_ptr<ReplacingFile> text = std::move(m_pendingText);
    try {
        std::string bytes;
        if (!AppendImageBytes(bytes)) {
            return 0;
        }
        ReplacingFile bin;
        const bool written = bin.Create(name) && bin.Write(bytes);
        const bool placed = written && (text ? ReplacingFile::CommitTogether({text.get(), &bin},
                                                                              ReplacingFile::Durability::Cached)
                                             : bin.Commit());
        if (placed) {
            m_binBytes = std::move(bytes);
            return 1;
        }
        m_fileProblem = !bin.Problem().empty() || !text ? bin.Problem() : text->Problem();
    } catch (const std::bad_alloc&) {
    }
    KeepBox(BIN_WRITE_ERROR);
    return 0;
}

std::string FirmwareImage::TakeBinBytes() {
    return std::move(m_binBytes);
}
