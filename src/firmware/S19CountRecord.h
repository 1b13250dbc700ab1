#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The count records of an S19 file: S5 (a count of 16 bits) and S6 (24 bits)
// hold how many data records (S1, S2, S3) came before them. They make no
// record of the image and change nothing of it; only their count is checked.
class S19CountRecord {
public:
    static bool Is(std::string_view line);
    // What is wrong with a count line read after `dataRecords` data records:
    // a line that is not whole or does not add up, a byte count other than
    // the count's bytes and the checksum, or another count.
    static std::optional<std::string> Problem(std::string_view line, std::size_t dataRecords);
};
