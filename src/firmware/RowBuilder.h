#pragma once

#include <cstddef>
#include <functional>

#include "firmware/RawBlock.h"
#include "firmware/S19Record.h"

class FirmwareImage;

// The rows of an image built from its records as they come, in file order,
// for the image's row size and target: the rows of FirmwareImage's
// BuildRawBlocks, without the list of records. Each record is placed once
// the next one has come, as the last record of a list never makes a row.
class RowBuilder {
public:
    // A finished row, to take or copy; it may be moved from.
    using Sink = std::function<void(RawBlock& row)>;

    RowBuilder(const FirmwareImage& image, Sink finished);

    void Take(const S19Record& record);
    // Finishes the last row. False when the records were too few to make
    // one: a first record and at least one more after it.
    bool Finish();

private:
    // Where the builder stands while it walks the records.
    struct RowState {
        RawBlock row;
        int expected = 0;       // address the next record should have
        int limit = 0;          // records below it may continue the row
        bool hold = false;      // look at the same record again
        bool firstOnly = true;  // the row holds nothing but its first record
    };

    void Place(const S19Record& record);
    void StartRow(const S19Record& record, int expectedOffset);
    void ContinueRow(const S19Record& record);
    void BeginRow(const S19Record& record);
    void PadFirstRecord();
    void FinishRow();

    const FirmwareImage& m_image;
    Sink m_finished;
    std::size_t m_taken = 0;
    bool m_started = false;
    bool m_holding = false;  // m_held is the last record taken, not yet placed
    S19Record m_held;
    RowState m_state;
};
