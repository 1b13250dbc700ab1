#pragma once

#include <vector>

namespace devsim {

// The binary HID report descriptor of a vendor-defined device without report
// IDs: one Input item of inputLength - 1 bytes and one Output item of
// outputLength - 1 bytes (lengths as the platform counts them, report-ID byte
// included), 8-bit fields. A length below 1 leaves its item out.
std::vector<unsigned char> BuildVendorReportDescriptor(int inputLength, int outputLength);

}  // namespace devsim
