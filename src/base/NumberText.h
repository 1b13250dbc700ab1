#pragma once

#include <optional>
#include <string_view>

// Numbers as a command line's options write them, read whole: decimal digits
// and nothing else (no sign, blank, point or prefix; a leading 0 is still
// decimal), or, where an option says so, 0x and hexadecimal digits too.
// strtol and the parsers built on it take " 5", "+5", "0x10" and read "010"
// as 8. Nothing when the text is not of that form or past a long long.
std::optional<long long> WholeNumber(std::string_view text, bool hexToo = false);

// Decimal digits with a point for a fraction: "10", "2.5", ".5", "5.".
bool IsDecimalNumber(std::string_view text);
