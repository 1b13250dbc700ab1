#pragma once

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "link/HidLink.h"

// One input report's data bytes, in a buffer of at least the 9 bytes of the
// original reply buffer, more for devices with longer reports.
class HidReplyBuffer {
public:
    explicit HidReplyBuffer(const HidLink& link);

    // Clears the buffer and reads one input report into it; 1 when one came.
    int ReadReport(HidLink& link);
    // The same for a report that waits already, without waiting for one.
    int ReadWaitingReport(HidLink& link);
    // The same for a report that begins within `wait`.
    int ReadReportWithin(HidLink& link, std::chrono::milliseconds wait);
    // What the report brought (ReceivedBytes): up to its CR, or to its last
    // non-zero byte.
    std::string Bytes() const;
    unsigned char First() const { return m_bytes.front(); }
    bool HoldsCr() const;
    void Clear();

private:
    std::span<unsigned char> Room();

    std::vector<unsigned char> m_bytes;
};
