#pragma once

#include <span>

// What a HID device's report descriptor says about its reports, computed the
// way the platform's HID stack does: a report length is 1 (the report-ID
// byte, counted always) plus the largest bit sum of that kind's main items
// over one report ID, rounded up to whole bytes; 0 when the device has no
// report of that kind.
struct HidCapabilities {
    int inputReportByteLength = 0;
    int outputReportByteLength = 0;
    int featureReportByteLength = 0;
    // The descriptor declares Report IDs, so every report travels with its
    // ID byte in front.
    bool numberedReports = false;
    // False when the descriptor broke off inside an item or broke a rule
    // (Pop without Push, a report ID out of range, a report too large); the
    // lengths then hold what was parsed, and a report too large for any
    // buffer has length 0.
    bool wellFormed = true;
};

class HidReportDescriptor {
public:
    // The largest report the kernel delivers or takes (HID_MAX_BUFFER_SIZE).
    static constexpr int MAX_REPORT_BYTES = 16384;

    // Never reads past the end of `descriptor`.
    static HidCapabilities Capabilities(std::span<const unsigned char> descriptor);
};
