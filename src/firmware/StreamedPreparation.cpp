#include "firmware/StreamedPreparation.h"

#include <algorithm>
#include <new>

#include "firmware/FirmwareImage.h"
#include "firmware/ImageFileRows.h"
#include "firmware/RowBuilder.h"
#include "firmware/UpsRowOrder.h"

namespace {

// The image files are written in pieces of about this size.
constexpr std::size_t WRITE_CHUNK_BYTES = 16 * 1024;
constexpr const char* NO_ROWS = "The image has no rows";
constexpr const char* STOPPED = "The preparation was stopped";
constexpr const char* CHANGED = "The S19 file changed while it was prepared";

}  // namespace

// The records of the first reading: the file's bytes at each address, and
// the rows with their order and shapes.
class StreamedPreparation::FirstReading : public FirmwareImage::RecordSink {
public:
    explicit FirstReading(StreamedPreparation& preparation)
        : m_preparation(preparation),
          m_order(preparation.m_image),
          m_builder(preparation.m_image, [this](RawBlock& row) { TakeRow(row); }) {}

    void Restart() override {}
    void Take(const S19Record& record) override {
        ++m_preparation.m_records;
        m_preparation.m_memory.Add(record);
        m_builder.Take(record);
    }

    void Finish() {
        StreamedPreparation& p = m_preparation;
        p.m_built = m_builder.Finish();
        if (!p.m_upsOrder || !m_order.Reorders()) {
            return;
        }
        p.m_orderProblem = m_order.Problem();
        if (!p.m_orderProblem) {
            p.m_copies = m_order.Copies();
        }
    }

private:
    void TakeRow(const RawBlock& row) {
        StreamedPreparation& p = m_preparation;
        if (p.m_upsOrder) {
            m_order.Take(row);
        }
        if (m_rows++ < p.m_dropped) {
            return;
        }
        ++p.m_keptRows;
        if (!p.m_shapeProblem) {
            p.m_shapeProblem = p.m_image.CheckRowShape(row);
        }
        if (!p.m_shapeProblem) {
            p.Keep(row);
        }
    }

    StreamedPreparation& m_preparation;
    UpsRowOrder m_order;
    RowBuilder m_builder;
    std::size_t m_rows = 0;
};

// The records of the second reading: the kept rows again, each checked
// against the file's bytes and written.
class StreamedPreparation::SecondReading : public FirmwareImage::RecordSink {
public:
    explicit SecondReading(StreamedPreparation& preparation)
        : m_preparation(preparation), m_builder(preparation.m_image, [this](RawBlock& row) { TakeRow(row); }) {}

    void Restart() override {}
    void Take(const S19Record& record) override {
        ++m_records;
        m_builder.Take(record);
    }

    // What the second reading found that the first did not, if anything.
    std::optional<std::string> Finish(int read) {
        m_builder.Finish();
        if (m_problem) {
            return m_problem;
        }
        const StreamedPreparation& p = m_preparation;
        if (read != p.m_read || m_records != p.m_records || m_rows - std::min(m_rows, p.m_dropped) != p.m_keptRows) {
            return CHANGED;
        }
        return std::nullopt;
    }

private:
    void TakeRow(const RawBlock& row) {
        if (m_rows++ >= m_preparation.m_dropped && !m_problem) {
            m_problem = m_preparation.Write(row, true);
        }
    }

    StreamedPreparation& m_preparation;
    RowBuilder m_builder;
    std::size_t m_records = 0;
    std::size_t m_rows = 0;
    std::optional<std::string> m_problem;
};

StreamedPreparation::StreamedPreparation(FirmwareImage& image, bool upsOrder, bool keepBytes)
    : m_image(image), m_upsOrder(upsOrder), m_keepBytes(keepBytes) {}

StreamedPreparation::~StreamedPreparation() = default;

int StreamedPreparation::ReadS19File(const std::string& path) {
    m_path = path;
    m_records = 0;
    m_built = false;
    m_keptRows = 0;
    m_orderProblem.reset();
    m_shapeProblem.reset();
    m_copies.clear();
    m_memory = S19Memory();
    m_keeping = true;
    m_keptText.clear();
    m_keptBin.clear();
    m_dropped = m_upsOrder ? UpsRowOrder(m_image).Dropped() : 0;
    FirstReading reading(*this);
    m_read = m_image.ReadS19Records(path, reading);
    reading.Finish();
    return m_read;
}

int StreamedPreparation::BuildRawBlocks() {
    if (m_records == 0) {
        m_image.KeepBox(FirmwareImage::NO_RECORDS_BOX);
        return 0;
    }
    return !CheckBuildInput() && m_built ? 1 : 0;
}

std::optional<std::string> StreamedPreparation::CheckBuildInput() const { return m_image.CheckBuildInput(m_records); }

std::optional<std::string> StreamedPreparation::ReorderForUpsUpdate() const { return m_orderProblem; }

std::optional<std::string> StreamedPreparation::CheckImageRows() {
    if (Rows() == 0) {
        return NO_ROWS;
    }
    for (const RawBlock& copy : m_copies) {
        if (auto problem = m_image.CheckRowShape(copy)) {
            return problem;
        }
    }
    if (m_shapeProblem) {
        return m_shapeProblem;
    }
    try {
        if (m_keeping) {
            if (auto problem = CheckKept()) {
                return problem;
            }
            StartFiles();
            m_textBuffer += m_keptText;
            Append(m_keptBin);
            Flush(true);
            return std::nullopt;
        }
        return ReadAgain();
    } catch (const std::bad_alloc&) {
        m_textFailed = true;
    }
    return std::nullopt;
}

void StreamedPreparation::Keep(const RawBlock& row) {
    if (!m_keeping) {
        return;
    }
    ImageFileRows::AppendTextLine(m_keptText, row);
    m_keptText += "\r\n";  // the line end of a text-mode file
    ImageFileRows::AppendBinRecord(m_keptBin, m_scratch, row);
    if (m_keptText.size() + m_keptBin.size() > KEPT_BYTES) {
        m_keeping = false;
        std::string().swap(m_keptText);
        std::string().swap(m_keptBin);
    }
}

// Every kept row has the row size, so the records lie at fixed strides.
std::optional<std::string> StreamedPreparation::CheckKept() const {
    const std::size_t stride = static_cast<std::size_t>(m_image.RowSize()) + 4;
    for (std::size_t at = 0; at + stride <= m_keptBin.size(); at += stride) {
        if (m_image.StopAsked(at / stride + 1)) {
            return STOPPED;
        }
        if (auto problem = FirmwareImage::RecordDataProblem(m_memory, std::string_view(m_keptBin).substr(at, stride))) {
            return problem;
        }
    }
    return std::nullopt;
}

void StreamedPreparation::StartFiles() {
    m_textFailed = !m_text.Create(IMAGE_TXT_FILE);
    m_binFailed = !m_bin.Create(IMAGE_BIN_FILE);
    if (m_keepBytes) {
        m_binBytes.reserve(Rows() * static_cast<std::size_t>(m_image.RowSize() + 4));
    }
    for (const RawBlock& copy : m_copies) {
        Write(copy, false);
    }
}

std::optional<std::string> StreamedPreparation::ReadAgain() {
    const TextFileReader::Identity firstOpened = m_image.m_openedAs;
    const TextFileReader::Identity firstEnded = m_image.m_endedAs;
    const std::size_t boxes = m_image.m_messages.size();
    StartFiles();
    SecondReading reading(*this);
    const int read = m_image.ReadS19Records(m_path, reading, FirmwareImage::Reading::Again);
    if (m_image.Stopped()) {
        Discard();
        return STOPPED;
    }
    std::optional<std::string> problem = reading.Finish(read);
    const bool same = m_image.m_openedAs == firstOpened && m_image.m_endedAs == firstEnded && firstOpened == firstEnded;
    if (!problem && !same) {
        problem = CHANGED;
    }
    // What the second reading found wrong is told as the check's reason.
    m_image.m_messages.resize(boxes);
    if (problem) {
        m_image.m_fileProblem.clear();
        Discard();
        return problem;
    }
    Flush(true);
    return std::nullopt;
}

std::optional<std::string> StreamedPreparation::Write(const RawBlock& row, bool checked) {
    const std::size_t first = m_binBuffer.size();
    ImageFileRows::AppendBinRecord(m_binBuffer, m_scratch, row);
    const std::string_view record = std::string_view(m_binBuffer).substr(first);
    if (checked) {
        if (auto problem = FirmwareImage::RecordDataProblem(m_memory, record)) {
            m_binBuffer.resize(first);
            return problem;
        }
    }
    m_crc.Add(record);
    m_imageBytes += record.size();
    if (m_keepBytes) {
        m_binBytes.append(record);
    }
    ImageFileRows::AppendTextLine(m_textBuffer, row);
    m_textBuffer += "\r\n";
    Flush(false);
    return std::nullopt;
}

void StreamedPreparation::Append(std::string_view records) {
    m_binBuffer += records;
    m_crc.Add(records);
    m_imageBytes += records.size();
    if (m_keepBytes) {
        m_binBytes.append(records);
    }
}

void StreamedPreparation::Flush(bool last) {
    if (last || m_textBuffer.size() >= WRITE_CHUNK_BYTES) {
        m_textFailed = m_textFailed || !m_text.Write(m_textBuffer);
        m_textBuffer.clear();
    }
    if (last || m_binBuffer.size() >= WRITE_CHUNK_BYTES) {
        m_binFailed = m_binFailed || !m_bin.Write(m_binBuffer);
        m_binBuffer.clear();
    }
}

void StreamedPreparation::Discard() {
    m_text.Discard();
    m_bin.Discard();
    m_binBytes.clear();
}

// tmp.txt is written before tmp.bin, so that its failure is the one told
// when both failed.
int StreamedPreparation::WriteTextFile() {
    if (!m_textFailed) {
        return 1;
    }
    m_image.m_fileProblem = m_text.Problem();
    Discard();
    m_image.KeepBox(FirmwareImage::TEXT_WRITE_BOX);
    return 0;
}

int StreamedPreparation::WriteBinFile() {
    const bool placed =
        !m_binFailed && ReplacingFile::CommitTogether({&m_text, &m_bin}, ReplacingFile::Durability::Cached);
    if (placed) {
        return 1;
    }
    m_image.m_fileProblem = !m_bin.Problem().empty() ? m_bin.Problem() : m_text.Problem();
    Discard();
    m_image.KeepBox(FirmwareImage::BIN_WRITE_BOX);
    return 0;
}

std::string StreamedPreparation::TakeBinBytes() { return std::move(m_binBytes); }
