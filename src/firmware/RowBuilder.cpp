#include "firmware/RowBuilder.h"

#include <utility>

#include "firmware/FirmwareImage.h"

namespace {

// The builder works in steps of one full S1 record.
constexpr int RECORD_STEP = 16;
// Address, data and checksum bytes: the count field minus this is the data length.
constexpr int COUNT_OVERHEAD = 3;
constexpr int NO_ROW_LIMIT = 0xFFFF;

}  // namespace

RowBuilder::RowBuilder(const FirmwareImage& image, Sink finished) : m_image(image), m_finished(std::move(finished)) {}

void RowBuilder::Take(const S19Record& record) {
    ++m_taken;
    if (m_image.Current().target == TARGET_CARD && m_taken == 1) {
        return;  // the S0 header, normally
    }
    if (!m_started) {
        StartRow(record, RECORD_STEP);
        m_state.limit = NO_ROW_LIMIT;
        m_started = true;
        return;
    }
    if (m_holding) {
        Place(m_held);
    }
    m_held = record;
    m_holding = true;
}

bool RowBuilder::Finish() {
    if (!m_started || !m_holding) {
        return false;
    }
    FinishRow();
    return true;
}

void RowBuilder::Place(const S19Record& record) {
    const int rowSize = m_image.RowSize();
    do {
        m_state.hold = false;
        const int low = record.m_address & 0xFF;
        if (low % rowSize != 0 && record.m_address < m_state.limit) {
            ContinueRow(record);
        } else {
            BeginRow(record);
        }
    } while (m_state.hold);
}

void RowBuilder::StartRow(const S19Record& record, int expectedOffset) {
    FirmwareImage::StartRawBlock(m_state.row, record);
    m_state.expected = m_state.row.m_address + expectedOffset;
    m_state.firstOnly = true;
}

// A record off a row boundary and below the row limit.
void RowBuilder::ContinueRow(const S19Record& record) {
    RawBlock& row = m_state.row;
    if (row.m_length + RECORD_STEP > m_image.RowSize()) {
        FinishRow();
        StartRow(record, record.m_count - COUNT_OVERHEAD);
    } else if (record.m_address != m_state.expected) {
        PadFirstRecord();
        FirmwareImage::AppendFill(row, RECORD_STEP);
        row.m_length += RECORD_STEP;
        m_state.hold = true;
        m_state.expected += RECORD_STEP;
    } else {
        PadFirstRecord();
        const int length = record.m_count - COUNT_OVERHEAD;
        row.m_length += length;
        row.m_data += record.m_data;
        if (length < RECORD_STEP) {
            FirmwareImage::FillToMultiple(row, RECORD_STEP);
        }
        m_state.expected += RECORD_STEP;
    }
}

// A record on a row boundary, or past the limit: it starts the next row.
void RowBuilder::BeginRow(const S19Record& record) {
    const int rowSize = m_image.RowSize();
    const int low = record.m_address & 0xFF;
    m_state.limit = low < rowSize ? record.m_address + rowSize - low : record.m_address + 2 * rowSize - low;
    FinishRow();
    StartRow(record, RECORD_STEP);
}

// A short record that opens a row is filled up to where the row expects the
// next record (16 bytes on) before anything joins it, so that what follows
// lands at its own address and not 16 - n bytes early.
void RowBuilder::PadFirstRecord() {
    if (!m_state.firstOnly) {
        return;
    }
    m_state.firstOnly = false;
    RawBlock& row = m_state.row;
    const int missing = m_state.expected - row.m_address - row.m_length;
    if (missing > 0) {
        FirmwareImage::AppendFill(row, missing);
        row.m_length += missing;
    }
}

// The row goes to the sink as it is; the builder starts the next one afresh.
void RowBuilder::FinishRow() {
    RawBlock& row = m_state.row;
    row.m_size += row.m_length;
    m_image.FillToRowSize(row);
    m_finished(row);
}
