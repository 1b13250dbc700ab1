#pragma once

#include <functional>
#include <span>

#include "base/Event.h"
#include "link/HidLink.h"
#include "protocol/HidFrames.h"
#include "protocol/TransferControl.h"

// The firmware frames of the records of tmp.bin over HID: 8 data bytes a
// frame, each frame one output report, each answered by one input report.
// Counts the data frames of the whole transfer, so that a failure names the
// frame and the address where the transfer stopped.
class HidFrameExchange {
public:
    // The log lines of a transfer's frames.
    struct Texts {
        const char* accepted;      // after each accepted frame
        const char* firstRefused;  // the record's first frame was not accepted
        const char* laterRefused;  // a later frame was not accepted
    };
    // Whether the answer (its first byte; 0 when none came) to frame k of
    // the record accepts it.
    using Judge = std::function<bool(unsigned k, int answer)>;

    HidFrameExchange(HidLink& link, EventSink& events, TransferControl control, Texts texts);

    // Sends `frames` frames of the record, in order, until one is refused or
    // cannot be written, or the transfer is stopped; true when all were accepted.
    bool SendRecord(std::span<const unsigned char> record, unsigned frames, const Judge& judge);
    // The end-of-file frame; true when it was written.
    bool SendEndFrame(unsigned char first);

private:
    struct Answer {
        bool written = false;
        bool came = false;
        int first = 0;
    };

    Answer Exchange(const hid_frames::Frame& frame);
    std::string Where(unsigned address) const;

    HidLink& m_link;
    EventSink& m_events;
    TransferControl m_control;
    Texts m_texts;
    int m_framesSent = 0;
};
