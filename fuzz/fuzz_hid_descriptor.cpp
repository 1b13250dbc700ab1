// Runs arbitrary bytes through what a HID device tells about itself before
// it is opened: the uevent text that names its IDs and the report descriptor
// that sizes its reports. The input is a two-byte little-endian length, that
// many bytes of uevent text, and the descriptor as the rest. Each part is
// copied into a buffer of its own exact size, so a read past either end is an
// AddressSanitizer report.
//
// Besides crashes and undefined behaviour it catches report lengths that a
// report buffer could not take, items that change a length they cannot
// change, and IDs that did not come from a HID_ID line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "link/HidReportDescriptor.h"
#include "link/HidrawEnumeration.h"

namespace {

// Push and Pop of the global items, and a long item with no data.
constexpr unsigned char ITEM_PUSH = 0xA4;
constexpr unsigned char ITEM_POP = 0xB4;
constexpr unsigned char LONG_ITEM[] = {0xFE, 0x00, 0x00};

void Expect(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool SameLengths(const HidCapabilities& a, const HidCapabilities& b) {
    return a.inputReportByteLength == b.inputReportByteLength &&
           a.outputReportByteLength == b.outputReportByteLength &&
           a.featureReportByteLength == b.featureReportByteLength && a.numberedReports == b.numberedReports;
}

void ExpectLength(int length) {
    Expect(length >= 0 && length <= HidReportDescriptor::MAX_REPORT_BYTES);
}

void CheckDescriptor(const std::vector<unsigned char>& descriptor) {
    const HidCapabilities caps = HidReportDescriptor::Capabilities(descriptor);
    ExpectLength(caps.inputReportByteLength);
    ExpectLength(caps.outputReportByteLength);
    ExpectLength(caps.featureReportByteLength);
    if (!caps.wellFormed) {
        return;
    }
    // A long item carries nothing that sizes a report.
    std::vector<unsigned char> longer = descriptor;
    longer.insert(longer.end(), std::begin(LONG_ITEM), std::end(LONG_ITEM));
    Expect(SameLengths(HidReportDescriptor::Capabilities(longer), caps));
    // Saving and restoring the globals around the whole descriptor changes
    // nothing either, unless the extra level breaks the nesting limit.
    std::vector<unsigned char> wrapped;
    wrapped.push_back(ITEM_PUSH);
    wrapped.insert(wrapped.end(), descriptor.begin(), descriptor.end());
    wrapped.push_back(ITEM_POP);
    const HidCapabilities wrappedCaps = HidReportDescriptor::Capabilities(wrapped);
    Expect(!wrappedCaps.wellFormed || SameLengths(wrappedCaps, caps));
}

bool HasHidIdLine(std::string_view uevent) {
    constexpr std::string_view KEY = "HID_ID=";
    return uevent.starts_with(KEY) || uevent.find("\nHID_ID=") != std::string_view::npos;
}

void CheckUevent(const std::vector<char>& text) {
    const std::string_view uevent(text.data(), text.size());
    const std::optional<HidId> id = ParseHidId(uevent);
    if (!id) {
        return;
    }
    Expect(HasHidIdLine(uevent));
    // The kernel's own form of the same IDs reads back the same.
    char line[64];
    const int length = std::snprintf(line, sizeof line, "DRIVER=hid-generic\nHID_ID=%04X:%08X:%08X\n",
                                     static_cast<unsigned>(id->bus), static_cast<unsigned>(id->vendorId),
                                     static_cast<unsigned>(id->productId));
    const std::optional<HidId> again = ParseHidId(std::string_view(line, static_cast<std::size_t>(length)));
    Expect(again && again->bus == id->bus && again->vendorId == id->vendorId && again->productId == id->productId);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t ueventLength = std::min<std::size_t>(data[0] | (std::size_t{data[1]} << 8), size - 2);
    const std::uint8_t* uevent = data + 2;
    CheckUevent(std::vector<char>(uevent, uevent + ueventLength));
    CheckDescriptor(std::vector<unsigned char>(uevent + ueventLength, data + size));
    return 0;
}
