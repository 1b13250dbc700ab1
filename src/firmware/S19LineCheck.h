#pragma once

#include <optional>
#include <string>
#include <string_view>

// Whether an S0, S1 or S9 line is whole and adds up: the count field covers
// address, data and checksum; the line holds at least that many bytes in
// hexadecimal digits; the checksum is the ones' complement of the low byte
// of the sum of count, address and data; nothing follows the checksum (a
// blank, a tab or a NUL there is what a damaged or hand-edited file has).
class S19LineCheck {
public:
    // What is wrong with the line, or nothing.
    static std::optional<std::string> Problem(std::string_view line);
};
