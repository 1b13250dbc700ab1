#pragma once

#include <span>

// Whoever wants to see every byte a link moves (a recording of the session):
// told of each transfer as it happens, on the thread that made it, while the
// link is held. It must not wait.
class LinkTraffic {
public:
    enum class Link { Hid, Serial };
    enum class Direction { Out, In };

    virtual ~LinkTraffic() = default;

    // `report`: the bytes are one whole HID report (an output report as
    // written, report ID first; an input report as read).
    virtual void Bytes(Link link, Direction direction, std::span<const unsigned char> bytes, bool report) = 0;
    // The serial line was opened at this rate.
    virtual void Speed(int baud) = 0;
};
