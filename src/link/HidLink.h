#pragma once

#include <chrono>
#include <span>

#include "link/LinkFault.h"

// What the protocol engines need of a HID link: single reports, each bounded
// by the link's own wait. CHidDevice implements it over hidraw; tests may
// put a double in its place.
class HidLink {
public:
    virtual ~HidLink() = default;

    virtual bool IsOpen() const = 0;
    // One output report: report ID 0, the data, zero fill. True when written in time.
    virtual bool WriteReport(const unsigned char* data, int count) = 0;
    // One input report's data bytes after the report ID, up to and including
    // the first CR, at most dest.size(); no terminating zero. True when one came
    // in time; dest is untouched otherwise.
    virtual bool ReadReport(std::span<unsigned char> dest) = 0;
    // The same for an input report that came and was not read yet, without
    // waiting for one: false when none waits.
    virtual bool ReadWaitingReport(std::span<unsigned char> dest) = 0;
    // The same for a report that begins within `wait` (at most the link's
    // own wait): false when none did.
    virtual bool ReadReportWithin(std::span<unsigned char> dest, std::chrono::milliseconds wait) = 0;
    // Drops input reports that came and were not read, without waiting: a
    // late answer never passes for the answer to the next command.
    virtual void DiscardInput() = 0;
    // Why the last failed read or write failed.
    virtual LinkFault LastFault() const = 0;
    // Ends any wait on the device at once, now and from now on (the dialog
    // closes, or the user stops the run).
    virtual void Interrupt() = 0;
    // Report lengths of the open device, report-ID byte included.
    virtual int InputReportByteLength() const = 0;
    virtual int OutputReportByteLength() const = 0;
};
