/*
 * Builds the descriptor as a byte string in parse order, with the page, limits and field size set
 * once ahead of the two fields that share them.
 */
#include "VendorReportDescriptor.h"

#include <algorithm>
#include <cstdint>

namespace {

// Short-item prefixes without their size bits: tag << 4 | type << 2.
constexpr std::uint8_t USAGE_PAGE = 0x04;
constexpr std::uint8_t LOGICAL_MINIMUM = 0x14;
constexpr std::uint8_t LOGICAL_MAXIMUM = 0x24;
constexpr std::uint8_t REPORT_SIZE = 0x74;
constexpr std::uint8_t REPORT_COUNT = 0x94;
constexpr std::uint8_t USAGE = 0x08;
constexpr std::uint8_t INPUT = 0x80;
constexpr std::uint8_t OUTPUT = 0x90;
constexpr std::uint8_t COLLECTION = 0xA0;
constexpr std::uint8_t END_COLLECTION = 0xC0;

constexpr std::uint32_t VENDOR_PAGE = 0xFF00;
constexpr std::uint32_t APPLICATION = 0x01;
constexpr std::uint32_t DATA_VARIABLE_ABSOLUTE = 0x02;

// Unsigned data in the fewest of 1, 2 or 4 bytes, little-endian. Signed
// items (the logical limits) pass a width that keeps the sign bit clear.
void AppendItem(std::string& out, std::uint8_t prefix, std::uint32_t value, int minBytes = 1) {
    int bytes = value > 0xFFFF ? 4 : value > 0xFF ? 2 : 1;
    bytes = std::max(bytes, minBytes);
    // The size bits hold 3 for four data bytes, while 1 and 2 stand for themselves.
    const std::uint8_t sizeCode = bytes == 4 ? 3 : static_cast<std::uint8_t>(bytes);
    out += static_cast<char>(prefix | sizeCode);
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The count is a global item, so each field sets its own; a usage is local and lapses after the
// main item, so it is restated too.
void AppendField(std::string& out, std::uint8_t mainItem, std::uint32_t usage, int byteCount) {
    AppendItem(out, REPORT_COUNT, static_cast<std::uint32_t>(byteCount));
    AppendItem(out, USAGE, usage);
    AppendItem(out, mainItem, DATA_VARIABLE_ABSOLUTE);
}

}  // namespace

std::string BuildVendorReportDescriptor(int inputLength, int outputLength) {
    std::string out;
    AppendItem(out, USAGE_PAGE, VENDOR_PAGE);
    AppendItem(out, USAGE, 0x01);
    AppendItem(out, COLLECTION, APPLICATION);
    AppendItem(out, LOGICAL_MINIMUM, 0);
    // In one byte 0xFF would read as -1, below the minimum; two bytes give 26 FF 00, which is 255.
    AppendItem(out, LOGICAL_MAXIMUM, 0xFF, 2);
    AppendItem(out, REPORT_SIZE, 8);
    // Drops the report-ID byte: a length of 65 declares 64 fields, written 95 40.
    AppendField(out, INPUT, 0x02, inputLength - 1);
    AppendField(out, OUTPUT, 0x03, outputLength - 1);
    // Appended directly because this item has no data, and AppendItem writes at least one data
    // byte.
    out += static_cast<char>(END_COLLECTION);
    return out;
}
