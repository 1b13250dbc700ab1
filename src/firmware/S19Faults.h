#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "firmware/S19Record.h"

// Why an S19 file cannot make an image, in words for the technician who has
// to get a better file: what is wrong, with the line it is on, and the
// srec_cat option that makes the file right where there is one.
class S19Faults {
public:
    // A line the reader does not take: not an S0, S1, S9, S5 or S6 record.
    static std::string RefusedLine(std::size_t lineNumber, std::string_view line);
    // The last record is not the end record, so it would make no row.
    // endLine: the line of an earlier end record, 0 when there is none.
    static std::string MissingEnd(std::size_t lastLine, std::string_view lastType, std::size_t endLine);
    // A file that holds no records; lines: how many lines it has.
    static std::string NoRecords(std::size_t lines);
    // A data record that the rows cannot take as it is: more than 16 data
    // bytes, or an address off the 16-byte grid.
    static std::optional<std::string> RecordShape(std::size_t lineNumber, const S19Record& record);
};
