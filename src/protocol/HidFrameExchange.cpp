/*
 * Sends the frames of a record over HID one at a time: it checks for stray input, writes the
 * frame, waits for the answer and lets the caller's judge decide whether that answer will do. The
 * frame count, the last address and the pace of the answers carry over from record to record.
 * SendEndFrame uses them to check that the device is still in step, so it belongs after the last
 * record. Failures are reported to the event sink here and come back as false.
 */
#include "protocol/HidFrameExchange.h"

#include "base/PrintableBytes.h"
#include "link/CHidDevice.h"
#include "protocol/FailureDetails.h"
#include "protocol/HidReplyBuffer.h"

namespace {

// Reports read to show what came out of step; one is enough to stop.
constexpr int WAITING_REPORTS_SHOWN = 4;

}  // namespace

HidFrameExchange::HidFrameExchange(HidLink& link, EventSink& events, TransferControl control,
                                   const TransferProfile& profile, SentFrames& sent)
    : m_link(link), m_events(events), m_control(control), m_profile(profile), m_sent(sent),
      m_pace(CHidDevice::HID_REPORT_WAIT) {}

// The record must begin with its head, the address in bytes 1 and 2 with the high byte first,
// followed by the data of all its frames. When this returns false, earlier frames of the record
// may already be with the device.
bool HidFrameExchange::SendRecord(std::span<const unsigned char> record, const Judge& judge) {
    const unsigned address = record[1] * 256U + record[2];
    const unsigned char* data = &record[TransferProfile::RECORD_HEAD];
    const auto frames = static_cast<unsigned>(m_profile.FramesPerRecord());
    const TransferProfile::Texts& texts = m_profile.texts;
    for (unsigned k = 0; k < frames; ++k) {
        // A stop is looked for between frames, so a frame that went out still has its answer read.
        if (m_control.Aborted(m_events)) {
            return false;
        }
        const std::vector<unsigned char> frame = m_profile.DataFrame(address, data, static_cast<int>(k));
        // Read back from the built frame, so that messages name the address that really goes out.
        const unsigned frameAddress = frame[1] * 256U + frame[2];
        // This must come before the write: afterwards a stray report could not be told from the
        // frame's own answer.
        if (!NothingWaiting(k, frameAddress)) {
            return false;
        }
        const Answer answer = Exchange(frame);
        const std::string where = Where(m_framesSent, frameAddress);
        if (!answer.written) {
            m_events.Line("Write report error");
            m_events.Detail(where + " was not written: " + HidWriteFailureDetail(m_link.LastFault()));
            return false;
        }
        // The judge is asked even when no answer came, because the caller may accept silence.
        // Whether one came matters below, for the wording of the refusal.
        if (!judge(k, answer.first)) {
            m_events.Line(k == 0 ? texts.firstFrameRefused : texts.laterFrameRefused);
            const std::string why = answer.came ? "the device answered " + HexNumber(static_cast<unsigned>(answer.first), 2) +
                                                      " instead of a CR"
                                                : NoAnswerDetail(m_link.LastFault());
            m_events.Detail(where + ": " + why);
            return false;
        }
        m_events.Line(texts.frameAccepted);
    }
    return true;
}

bool HidFrameExchange::SendEndFrame() {
    if (!LastAnswerWasItsOwn()) {
        return false;
    }
    const std::vector<unsigned char> end = m_profile.EndFrame();
    if (m_link.WriteReport(end.data(), static_cast<int>(end.size()))) {
        return true;
    }
    m_events.Detail("the end frame was not written: " + HidWriteFailureDetail(m_link.LastFault()));
    return false;
}

bool HidFrameExchange::NothingWaiting(unsigned k, unsigned frameAddress) {
    HidReplyBuffer waiting(m_link);
    if (waiting.ReadWaitingReport(m_link) == 0) {
        return true;
    }
    m_events.Line(k == 0 ? m_profile.texts.firstFrameRefused : m_profile.texts.laterFrameRefused);
    // The frame held back is not counted yet, hence the 1 added: after four frames sent, the
    // message names frame 5.
    m_events.Detail(Where(m_framesSent + 1, frameAddress) +
                    " was not sent: the device is out of step: before it, the device sent " +
                    QuotedBytes(WaitingInput(waiting.Bytes())) + ", which answers no frame");
    return false;
}

// A stray answer that was read in place of a frame's own hands each later
// answer on to the frame after it, so that the last frame's own answer is
// left over: it comes at the device's pace, or the device is in step.
bool HidFrameExchange::LastAnswerWasItsOwn() {
    // Without a frame there is no last answer to check, and m_lastAddress means nothing yet.
    if (m_framesSent == 0) {
        return true;
    }
    HidReplyBuffer more(m_link);
    // The wait follows the device: if its slowest answer took 30 ms, this listens for 60 ms.
    if (more.ReadReportWithin(m_link, m_pace.QuietAfterLast()) == 0) {
        // Silence is what a device in step gives; a stop ends the update here.
        const bool stopped = m_link.LastFault().kind == LinkFault::Kind::Interrupted && m_control.Aborted(m_events);
        return !stopped;
    }
    m_events.Line(m_profile.texts.laterFrameRefused);
    m_events.Detail("the device is out of step: after the last frame (" + Where(m_framesSent, m_lastAddress) +
                    ") it sent " + QuotedBytes(WaitingInput(more.Bytes())) +
                    ", which answers no frame; the end frame was not sent");
    return false;
}

// `first` counts as the first report shown, so at most three more are added. The limit keeps a
// device that sends without pause from holding the loop.
std::string HidFrameExchange::WaitingInput(std::string first) {
    HidReplyBuffer report(m_link);
    for (int shown = 1; shown < WAITING_REPORTS_SHOWN && report.ReadWaitingReport(m_link) == 1; ++shown) {
        first += report.Bytes();
    }
    return first;
}

HidFrameExchange::Answer HidFrameExchange::Exchange(const std::vector<unsigned char>& frame) {
    Answer answer;
    // Number and address are set before the write, so that a frame that fails to go out is still
    // named correctly.
    ++m_framesSent;
    m_lastAddress = frame[1] * 256U + frame[2];
    const AnswerPace::Clock::time_point start = AnswerPace::Clock::now();
    if (!m_link.WriteReport(frame.data(), static_cast<int>(frame.size()))) {
        return answer;
    }
    answer.written = true;
    // Recorded once the write succeeded and before the answer is read, so a frame the device then
    // refuses is in m_sent as well.
    m_sent.Add(frame);
    HidReplyBuffer reply(m_link);
    answer.came = reply.ReadReport(m_link) == 1;
    answer.first = reply.First();
    // A frame without an answer is not timed. Otherwise one that the judge lets pass in silence
    // would stretch the quiet before the end frame to its cap.
    if (answer.came) {
        m_pace.Took(AnswerPace::Clock::now() - start);
    }
    return answer;
}

// The number runs on through all records instead of starting again with each one.
std::string HidFrameExchange::Where(int frame, unsigned address) const {
    return "frame " + std::to_string(frame) + " at " + HexNumber(address, 4);
}
