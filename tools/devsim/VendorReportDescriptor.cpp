#include "devsim/VendorReportDescriptor.h"

#include <algorithm>
#include <cstdint>

namespace devsim {

namespace {

using Descriptor = std::vector<unsigned char>;

// Short-item prefixes without their size bits: tag << 4 | type << 2.
enum Prefix : std::uint8_t {
    USAGE_PAGE = 0x04, LOGICAL_MINIMUM = 0x14, LOGICAL_MAXIMUM = 0x24, REPORT_SIZE = 0x74, REPORT_COUNT = 0x94,
    USAGE = 0x08, INPUT = 0x80, OUTPUT = 0x90, COLLECTION = 0xA0, END_COLLECTION = 0xC0,
};

// Item data: the vendor's usage page, the collection's kind, the main items'
// flags, and the usages of the device, its input and its output field.
constexpr std::uint32_t VENDOR_PAGE = 0xFF00;
constexpr std::uint32_t APPLICATION = 0x01;
constexpr std::uint32_t DATA_VARIABLE_ABSOLUTE = 0x02;
enum Usage : std::uint32_t { DEVICE_USAGE = 0x01, INPUT_USAGE = 0x02, OUTPUT_USAGE = 0x03 };

// Unsigned data in the fewest of 1, 2 or 4 bytes, little-endian. Signed
// items (the logical limits) pass a width that keeps the sign bit clear.
void AppendItem(Descriptor& out, std::uint8_t prefix, std::uint32_t value, int minBytes = 1) {
    int bytes = value > 0xFFFF ? 4 : value > 0xFF ? 2 : 1;
    bytes = std::max(bytes, minBytes);
    const std::uint8_t sizeCode = bytes == 4 ? 3 : static_cast<std::uint8_t>(bytes);
    out.push_back(static_cast<unsigned char>(prefix | sizeCode));
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
    }
}

// A report of `length` bytes, the report-ID byte among them.
void AppendField(Descriptor& out, std::uint8_t mainItem, std::uint32_t usage, int length) {
    if (length < 1) {
        return;
    }
    AppendItem(out, REPORT_COUNT, static_cast<std::uint32_t>(length - 1));
    AppendItem(out, USAGE, usage);
    AppendItem(out, mainItem, DATA_VARIABLE_ABSOLUTE);
}

}  // namespace

Descriptor BuildVendorReportDescriptor(int inputLength, int outputLength) {
    Descriptor out;
    AppendItem(out, USAGE_PAGE, VENDOR_PAGE);
    AppendItem(out, USAGE, DEVICE_USAGE);
    AppendItem(out, COLLECTION, APPLICATION);
    AppendItem(out, LOGICAL_MINIMUM, 0);
    AppendItem(out, LOGICAL_MAXIMUM, 0xFF, 2);
    AppendItem(out, REPORT_SIZE, 8);
    AppendField(out, INPUT, INPUT_USAGE, inputLength);
    AppendField(out, OUTPUT, OUTPUT_USAGE, outputLength);
    out.push_back(END_COLLECTION);
    return out;
}

}  // namespace devsim
