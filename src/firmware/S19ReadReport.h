#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

// What reading an S19 file found besides its records: what the file holds,
// and what keeps it from making an image, each fault naming its line.
struct S19ReadReport {
    std::size_t lines = 0;
    // Lines taken of each record type, S0 to S9 (count records included).
    std::array<std::size_t, 10> types{};
    // The 0xE600 rule put its fixed row in second place.
    bool fixedRowInserted = false;
    // Why the records cannot make an image: the line the reader stopped at, a
    // last record that is not the end record, or a file without records.
    std::optional<std::string> fault;
    // The first data record of more than 16 bytes or off the 16-byte grid:
    // the reason when the image's rows come out the wrong shape.
    std::optional<std::string> shape;
};
