#pragma once

#include <functional>
#include <span>

#include "base/Event.h"
#include "link/HidLink.h"
#include "protocol/HidFrames.h"
#include "protocol/TransferControl.h"

// The firmware frames of one tmp.bin record over HID: 8 data bytes a frame,
// each frame one output report, each answered by one input report.
class HidFrameExchange {
public:
    // The log lines of a transfer's frames.
    struct Texts {
        const char* accepted;       // after each accepted frame
        const char* firstRefused;   // the record's first frame was not accepted
        const char* laterRefused;   // a later frame was not accepted
    };
    // Whether the answer (its first byte; 0 when none came) to frame k of
    // the record accepts it.
    using Judge = std::function<bool(unsigned k, int answer)>;

    HidFrameExchange(HidLink& link, EventSink& events, const TransferControl& control, Texts texts);

    // Sends `frames` frames of the record, in order, until one is refused or
    // cannot be written, or the transfer is stopped; true when all were accepted.
    bool SendRecord(std::span<const unsigned char> record, unsigned frames, const Judge& judge);

private:
    // The first answer byte, or -1 when the frame could not be written.
    int Exchange(const hid_frames::Frame& frame);

    HidLink& m_link;
    EventSink& m_events;
    const TransferControl& m_control;
    Texts m_texts;
};
