#pragma once

#include <string>

// The binary HID report descriptor of a vendor-defined device without report
// IDs: one Input item of inputLength - 1 bytes and one Output item of
// outputLength - 1 bytes (lengths as the platform counts them, report-ID byte
// included), 8-bit fields.
std::string BuildVendorReportDescriptor(int inputLength, int outputLength);
