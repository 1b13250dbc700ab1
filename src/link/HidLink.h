#pragma once

#include <span>

// What the protocol engines need of a HID link: single reports, each bounded
// by the link's own wait. CHidDevice implements it over hidraw; tests may
// put a double in its place.
class HidLink {
public:
    virtual ~HidLink() = default;

    // 1 when the device is open.
    virtual int IsOpen() const = 0;
    // One output report: report ID 0, the data, zero fill. 1 when written in time.
    virtual int WriteReport(const unsigned char* data, int count) = 0;
    // One input report's data bytes after the report ID, up to and including
    // the first CR, at most dest.size(); no terminating zero. 1 when one came
    // in time; dest is untouched otherwise.
    virtual int ReadReport(std::span<unsigned char> dest) = 0;
    // Report lengths of the open device, report-ID byte included.
    virtual int InputReportByteLength() const = 0;
    virtual int OutputReportByteLength() const = 0;
};
