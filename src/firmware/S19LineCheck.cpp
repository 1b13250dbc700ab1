#include "firmware/S19LineCheck.h"

#include <cstddef>
#include <cstdint>

#include "base/PrintableBytes.h"
#include "firmware/HexDigits.h"

namespace {

constexpr std::size_t TYPE_CHARS = 2;
// Two address bytes and the checksum byte.
constexpr unsigned MIN_COUNT = 3;
constexpr std::size_t SHOWN_TRAILING_CHARS = 16;

std::optional<unsigned> PairAt(std::string_view line, std::size_t at) {
    if (at + 1 >= line.size() || HexDigits::Value(line[at]) < 0 || HexDigits::Value(line[at + 1]) < 0) {
        return std::nullopt;
    }
    return HexDigits::PairValue(line[at], line[at + 1]);
}

// Where a record with this count ends: type, count, then count bytes.
std::size_t RecordEnd(unsigned count) {
    return TYPE_CHARS + 2 * (1 + static_cast<std::size_t>(count));
}

// The quick answer for the whole lines that nearly every file consists of:
// count, address, data and checksum bytes add up to 0xFF in their low byte.
bool AddsUp(std::string_view line) {
    const std::optional<unsigned> count = PairAt(line, TYPE_CHARS);
    if (!count || *count < MIN_COUNT || line.size() != RecordEnd(*count)) {
        return false;
    }
    const std::size_t end = RecordEnd(*count);
    unsigned sum = 0;
    int anyBad = 0;  // negative once any character is not a digit
    for (std::size_t at = TYPE_CHARS; at < end; at += 2) {
        const int high = HexDigits::Value(line[at]);
        const int low = HexDigits::Value(line[at + 1]);
        anyBad |= high | low;
        sum += static_cast<unsigned>(high * 16 + low);
    }
    return anyBad >= 0 && (sum & 0xFFU) == 0xFFU;
}

// What stands after the checksum (blanks, a tab, NULs, text), shown in part
// when it is long.
std::optional<std::string> TrailingProblem(std::string_view rest) {
    if (rest.empty()) {
        return std::nullopt;
    }
    std::string shown = QuotedBytes(rest.substr(0, SHOWN_TRAILING_CHARS));
    if (rest.size() > SHOWN_TRAILING_CHARS) {
        shown += " and " + std::to_string(rest.size() - SHOWN_TRAILING_CHARS) + " characters more";
    }
    return shown + " after the checksum: a record ends with its checksum";
}

}  // namespace

std::optional<std::string> S19LineCheck::Problem(std::string_view line) {
    if (AddsUp(line)) {
        return std::nullopt;
    }
    const std::optional<unsigned> count = PairAt(line, TYPE_CHARS);
    if (!count) {
        return "no byte count";
    }
    if (*count < MIN_COUNT) {
        return "a byte count of " + HexNumber(*count, 2) + " leaves no room for the address and the checksum";
    }
    const std::size_t needed = RecordEnd(*count);
    if (line.size() < needed) {
        return "the line is shorter than its byte count of " + HexNumber(*count, 2) + " says";
    }
    unsigned sum = *count;
    for (std::size_t at = TYPE_CHARS + 2; at + 2 < needed; at += 2) {
        const std::optional<unsigned> byte = PairAt(line, at);
        if (!byte) {
            return QuotedBytes(line.substr(at, 2)) + " is not a hexadecimal byte";
        }
        sum += *byte;
    }
    const std::optional<unsigned> checksum = PairAt(line, needed - 2);
    if (!checksum) {
        return QuotedBytes(line.substr(needed - 2, 2)) + " is not a hexadecimal checksum";
    }
    const unsigned expected = ~sum & 0xFFU;
    if (*checksum != expected) {
        return "checksum " + HexNumber(*checksum, 2) + ", but the record adds up to " + HexNumber(expected, 2);
    }
    return TrailingProblem(line.substr(needed));
}
