#include "protocol/HidFrameExchange.h"

#include "base/PrintableBytes.h"
#include "protocol/FailureDetails.h"
#include "protocol/HidReplyBuffer.h"

namespace {

constexpr unsigned FRAME_DATA_BYTES = 8;
constexpr std::size_t RECORD_DATA_OFFSET = 4;


}  // namespace

HidFrameExchange::HidFrameExchange(HidLink& link, EventSink& events, TransferControl control, Texts texts)
    : m_link(link), m_events(events), m_control(control), m_texts(texts) {}

bool HidFrameExchange::SendRecord(std::span<const unsigned char> record, unsigned frames, const Judge& judge) {
    const unsigned address = record[1] * 256U + record[2];
    const unsigned char* data = &record[RECORD_DATA_OFFSET];
    for (unsigned k = 0; k < frames; ++k) {
        if (m_control.Aborted(m_events)) {
            return false;
        }
        const unsigned frameAddress = (address + FRAME_DATA_BYTES * k) & 0xFFFFU;
        const Answer answer = Exchange(hid_frames::DataFrame(frameAddress, data + FRAME_DATA_BYTES * k));
        if (!answer.written) {
            m_events.Line("Write report error");
            m_events.Detail(Where(frameAddress) + " was not written: " + HidWriteFailureDetail(m_link.LastFault()));
            return false;
        }
        if (!judge(k, answer.first)) {
            m_events.Line(k == 0 ? m_texts.firstRefused : m_texts.laterRefused);
            const std::string why = answer.came ? "the device answered " + HexNumber(static_cast<unsigned>(answer.first), 2) +
                                                      " instead of a CR"
                                                : "no answer: " + m_link.LastFault().Describe();
            m_events.Detail(Where(frameAddress) + ": " + why);
            return false;
        }
        m_events.Line(m_texts.accepted);
    }
    return true;
}

bool HidFrameExchange::SendEndFrame(unsigned char first) {
    const hid_frames::Frame end = hid_frames::EndFrame(first);
    if (m_link.WriteReport(end.data(), static_cast<int>(end.size())) == 1) {
        return true;
    }
    m_events.Detail("the end frame was not written: " + HidWriteFailureDetail(m_link.LastFault()));
    return false;
}

HidFrameExchange::Answer HidFrameExchange::Exchange(const hid_frames::Frame& frame) {
    Answer answer;
    ++m_framesSent;
    if (m_link.WriteReport(frame.data(), static_cast<int>(frame.size())) == 0) {
        return answer;
    }
    answer.written = true;
    HidReplyBuffer reply(m_link);
    answer.came = reply.ReadReport(m_link) == 1;
    answer.first = reply.First();
    return answer;
}

std::string HidFrameExchange::Where(unsigned address) const {
    return "frame " + std::to_string(m_framesSent) + " at " + HexNumber(address, 4);
}
