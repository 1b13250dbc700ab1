#pragma once

#include <string>
#include <vector>

#include "link/HidLink.h"

// Room for one input report's data and a terminating zero: at least the
// 9 bytes of the original reply buffer, more for devices with longer reports.
class HidReplyBuffer {
public:
    explicit HidReplyBuffer(const HidLink& link);

    // Clears the buffer and reads one input report into it; 1 when one came.
    int ReadReport(HidLink& link);
    // The text up to the first zero byte.
    std::string Text() const;
    unsigned char First() const { return m_bytes.front(); }
    bool HoldsCr() const;
    void Clear();

private:
    std::vector<unsigned char> m_bytes;
};
