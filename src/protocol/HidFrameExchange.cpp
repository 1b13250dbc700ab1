#include "protocol/HidFrameExchange.h"

#include "protocol/HidReplyBuffer.h"

namespace {

constexpr unsigned FRAME_DATA_BYTES = 8;
constexpr std::size_t RECORD_DATA_OFFSET = 4;

}  // namespace

HidFrameExchange::HidFrameExchange(HidLink& link, EventSink& events, const TransferControl& control, Texts texts)
    : m_link(link), m_events(events), m_control(control), m_texts(texts) {}

bool HidFrameExchange::SendRecord(std::span<const unsigned char> record, unsigned frames, const Judge& judge) {
    const unsigned address = record[1] * 256U + record[2];
    const unsigned char* data = &record[RECORD_DATA_OFFSET];
    for (unsigned k = 0; k < frames; ++k) {
        if (m_control.Aborted(m_events)) {
            return false;
        }
        const int answer = Exchange(hid_frames::DataFrame(address + FRAME_DATA_BYTES * k, data + FRAME_DATA_BYTES * k));
        if (answer < 0) {
            return false;
        }
        if (!judge(k, answer)) {
            m_events.Line(k == 0 ? m_texts.firstRefused : m_texts.laterRefused);
            return false;
        }
        m_events.Line(m_texts.accepted);
    }
    return true;
}

int HidFrameExchange::Exchange(const hid_frames::Frame& frame) {
    if (m_link.WriteReport(frame.data(), static_cast<int>(frame.size())) == 0) {
        m_events.Line("Write report error");
        return -1;
    }
    HidReplyBuffer reply(m_link);
    reply.ReadReport(m_link);
    return reply.First();
}
