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
#include "firmware/ImageFileRows.h"
#include "firmware/RowBuilder.h"
#include "firmware/S19CountRecord.h"
#include "firmware/S19Faults.h"
#include "firmware/S19LineCheck.h"
#include "firmware/S19Memory.h"
#include "firmware/TextFileReader.h"
#include "firmware/TransferProfile.h"
#include "firmware/UpsRowOrder.h"

namespace {

constexpr const char* READ_FILE_ERROR = "Read File Error !";
constexpr const char* S19_FILE_ERROR_A = "S19 File Error (A) !";

// Rows start on a grid of one full S1 record.
constexpr int RECORD_STEP = 16;
// Address, data and checksum bytes: the count field minus this is the data length.
constexpr int COUNT_OVERHEAD = 3;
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

// Marking a row cuts this many characters before its marker.
constexpr std::size_t MARKER_CUT_CHARS = 4;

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

// The records of a file into the image's list.
class RecordList : public FirmwareImage::RecordSink {
public:
    explicit RecordList(S19RecordList& records) : m_records(records) {}
    void Restart() override { m_records.clear(); }
    void Take(const S19Record& record) override { m_records.push_back(record); }

private:
    S19RecordList& m_records;
};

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
    RecordList list(m_s19Records);
    return ReadS19Records(path, list);
}

int FirmwareImage::ReadS19Records(const std::string& path, RecordSink& sink, Reading reading) {
    const bool first = reading == Reading::First;
    m_stopped = false;
    if (first) {
        m_firstBadRecord.clear();
        m_badRecords = 0;
        m_readReport = S19ReadReport();
    }
    m_openedAs = {};
    m_endedAs = {};
    TextFileReader file;
    if (!file.Open(path)) {
        m_fileProblem = path + ": " + file.Problem();
        KeepBox(READ_FILE_ERROR);
        return 0;
    }
    m_fileProblem.clear();
    m_openedAs = file.Now();
    int result = 1;
    try {
        S19Record working;
        sink.Restart();
        std::string line;
        std::string lastType;
        std::size_t records = 0;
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
                if (first) {
                    ++m_readReport.types[static_cast<std::size_t>(line[1] - '0')];
                    if (auto problem = S19CountRecord::Problem(line, m_readReport.types[1])) {
                        NoteBadRecord(lineNumber, *problem);
                    }
                }
                continue;
            }
            if (ParseS19Line(working, line) == 0) {
                if (first && !TakenType(std::string_view(line).substr(0, 2))) {
                    m_readReport.fault = S19Faults::RefusedLine(lineNumber, line);
                }
                result = 0;
                break;
            }
            if (first) {
                CheckRecordLine(lineNumber, line);
                TallyRecord(lineNumber, working);
            }
            lastLine = lineNumber;
            endLine = working.m_type == "S9" ? lineNumber : endLine;
            // A file whose second record is at 0xE600 gets the fixed row in
            // second place, whatever comes after.
            if (records == 1 && working.m_address == E600_TRIGGER) {
                sink.Take(E600Row());
                ++records;
                m_readReport.fixedRowInserted = true;
            }
            sink.Take(working);
            ++records;
            lastType = working.m_type;
        }
        if (first) {
            m_readReport.lines = lineNumber;
        }
        if (first && result == 1 && !m_stopped) {
            result = CheckEnd(lineNumber, lastLine, endLine, records, lastType);
        }
    } catch (const std::bad_alloc&) {
        KeepBox(S19_FILE_ERROR_A);
        result = 0;
    }
    m_endedAs = file.Now();
    if (m_stopped) {
        return 0;
    }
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
int FirmwareImage::CheckEnd(std::size_t lines, std::size_t lastLine, std::size_t endLine, std::size_t records,
                           const std::string& lastType) {
    if (records == 0) {
        m_readReport.fault = S19Faults::NoRecords(lines);
        return 1;
    }
    if (lastType != "S9") {
        m_readReport.fault = S19Faults::MissingEnd(lastLine, lastType, endLine);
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

S19Record FirmwareImage::E600Row() {
    S19Record row;
    row.m_type = "S1";
    row.m_count = E600_ROW_COUNT;
    row.m_address = E600_ROW_ADDRESS;
    row.m_data = E600_ROW_DATA;
    row.m_checksum = E600_ROW_CHECKSUM;
    return row;
}

// ---------------------------------------------------------------------------
// Rows

// The block's text keeps its room for the record's: a preparation starts a
// row for nearly every record.
void FirmwareImage::StartRawBlock(RawBlock& block, const S19Record& record) {
    std::string data = std::move(block.m_data);
    block = RawBlock();
    block.m_address = record.m_address;
    block.m_length = record.m_count - COUNT_OVERHEAD;
    data.assign(record.m_data);
    block.m_data = std::move(data);
}

void FirmwareImage::AppendFill(RawBlock& block, int bytes) {
    block.m_data.append(2 * static_cast<std::size_t>(bytes), 'F');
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

std::optional<std::string> FirmwareImage::CheckBuildInput() const { return CheckBuildInput(m_s19Records.size()); }

std::optional<std::string> FirmwareImage::CheckBuildInput(std::size_t records) const {
    if (m_rowSize != 16 && m_rowSize != 32 && m_rowSize != 128) {
        return Format("Image row size %d is not 16, 32 or 128", m_rowSize);
    }
    // The first row's record must be followed by at least one more: the last
    // record never makes a row.
    const std::size_t needed = m_target == TARGET_CARD ? 3 : 2;
    if (records != 0 && records < needed) {
        return "Too few S19 records to build an image";
    }
    return std::nullopt;
}

int FirmwareImage::BuildRawBlocks() {
    m_rawBlocks.clear();
    m_frontCopies = 0;
    if (m_s19Records.empty()) {
        KeepBox(NO_RECORDS_BOX);
        return 0;
    }
    if (CheckBuildInput()) {
        return 0;
    }
    RowBuilder builder(*this, [this](RawBlock& row) { m_rawBlocks.push_back(std::move(row)); });
    std::size_t step = 0;
    for (const S19Record& record : m_s19Records) {
        if (StopAsked(++step)) {
            return 0;
        }
        builder.Take(record);
    }
    return builder.Finish() ? 1 : 0;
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
    UpsRowOrder order(*this);
    if (!order.Reorders()) {
        return std::nullopt;
    }
    for (const RawBlock& row : m_rawBlocks) {
        order.Take(row);
    }
    if (auto problem = order.Problem()) {
        return problem;
    }
    ReplaceFront(order.Dropped(), order.Copies());
    return std::nullopt;
}

void FirmwareImage::ReplaceFront(std::size_t dropped, std::vector<RawBlock> copies) {
    m_rawBlocks.erase(m_rawBlocks.begin(), std::next(m_rawBlocks.begin(), dropped));
    m_rawBlocks.insert(m_rawBlocks.begin(), copies.begin(), copies.end());
    m_frontCopies = copies.size();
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
    std::string record;
    std::string scratch;
    for (std::size_t step = 1; row != m_rawBlocks.cend(); ++row, ++step) {
        if (StopAsked(step)) {
            return "The preparation was stopped";
        }
        record.clear();
        ImageFileRows::AppendBinRecord(record, scratch, *row);
        if (auto problem = RecordDataProblem(memory, record)) {
            return problem;
        }
    }
    return std::nullopt;
}

// The row's shape is checked already: the record is its size, address and
// length bytes, then its data.
std::optional<std::string> FirmwareImage::RecordDataProblem(const S19Memory& memory, std::string_view record) {
    constexpr std::size_t HEAD = 4;
    const int address = static_cast<unsigned char>(record[1]) * 256 + static_cast<unsigned char>(record[2]);
    for (std::size_t offset = 0; HEAD + offset < record.size(); ++offset) {
        const int at = address + static_cast<int>(offset);
        if (!memory.Allows(at, static_cast<std::uint8_t>(record[HEAD + offset]))) {
            return Format("Image row at 0x%04X does not match the file at 0x%04X", address, at);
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
                ImageFileRows::AppendTextLine(out, row);
                out += "\r\n";  // the line end of a text-mode file
            })) {
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    file.Discard();
    if (!m_stopped) {
        KeepBox(TEXT_WRITE_BOX);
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
    KeepBox(TEXT_WRITE_BOX);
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
        ImageFileRows::AppendBinRecord(bytes, record, row);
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
    KeepBox(BIN_WRITE_BOX);
    return 0;
}

std::string FirmwareImage::TakeBinBytes() {
    return std::move(m_binBytes);
}
