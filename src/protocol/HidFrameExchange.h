#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/Event.h"
#include "firmware/TransferProfile.h"
#include "link/HidLink.h"
#include "protocol/AnswerPace.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"

// The firmware frames of the records of tmp.bin over HID, laid out as the
// transfer's profile says: each frame one output report, each answered by
// one input report.
// Frames are answered in step: input that waits before a frame goes out
// answers no frame, and the device is then out of step (it answered a frame
// twice, or late), so the transfer stops. Counts the data frames of the whole
// transfer, so that a failure names the frame and the address where the
// transfer stopped.
class HidFrameExchange {
public:
    // Whether the answer (its first byte; 0 when none came) to frame k of
    // the record accepts it.
    using Judge = std::function<bool(unsigned k, int answer)>;

    // Every data frame written is added to `sent`; the profile's frame
    // lines are logged.
    HidFrameExchange(HidLink& link, EventSink& events, TransferControl control, const TransferProfile& profile,
                     SentFrames& sent);

    // Sends the frames of the record, in order, until one is refused or
    // cannot be written, the device is out of step, or the transfer is
    // stopped; true when all were accepted.
    bool SendRecord(std::span<const unsigned char> record, const Judge& judge);
    // The end-of-file frame, once the last frame's answer proved its own:
    // the device gets the quiet of its own pace (AnswerPace) to say more,
    // and whatever it says then answers no frame. True when the end frame
    // was written.
    bool SendEndFrame();

private:
    struct Answer {
        bool written = false;
        bool came = false;
        int first = 0;
    };

    // False (logged) when input waits before frame k of a record goes out.
    bool NothingWaiting(unsigned k, unsigned frameAddress);
    // False (logged) when the device says more after the last frame.
    bool LastAnswerWasItsOwn();
    // What waits to be read, from as many reports as wait (a few at most).
    std::string WaitingInput(std::string first);
    Answer Exchange(const std::vector<unsigned char>& frame);
    std::string Where(int frame, unsigned address) const;

    HidLink& m_link;
    EventSink& m_events;
    TransferControl m_control;
    const TransferProfile& m_profile;
    SentFrames& m_sent;
    int m_framesSent = 0;
    unsigned m_lastAddress = 0;
    AnswerPace m_pace;
};
