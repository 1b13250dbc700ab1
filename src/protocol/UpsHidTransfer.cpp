#include "protocol/UpsHidTransfer.h"

#include "protocol/HidFrameExchange.h"
#include "protocol/HidFrames.h"

namespace {

constexpr int CR = 0x0D;
constexpr unsigned FRAMES_PER_RECORD = 2;
constexpr unsigned char UPS_END_FRAME_SIZE = 0x10;

// The "TR" family sends below 0xFA00, from 0xFBC0 to 0xFBFF and from 0xFE00 on.
bool TrFamilySends(unsigned hi, unsigned lo) { return hi < 0xFA || hi >= 0xFE || (hi == 0xFB && lo >= 0xC0); }

}  // namespace

UpsHidTransfer::UpsHidTransfer(HidLink& link, EventSink& events, TransferControl control, std::string model)
    : m_link(link), m_events(events), m_control(control), m_model(std::move(model)) {}

RecordStep UpsHidTransfer::SendRecord(std::span<const unsigned char> record) {
    const unsigned hi = record[1];
    const unsigned lo = record[2];
    const bool protect = m_control.protectSection != 0;
    if (m_model.find("TR") != std::string::npos) {
        if (!TrFamilySends(hi, lo) && !protect) {
            m_events.Line("Skip a row data block");
            return RecordStep::Skipped;
        }
        return SendFrames(record) ? RecordStep::Sent : RecordStep::Failed;
    }
    if (hi >= 0xFB && !protect) {
        m_events.Line("Skip row data block");
        return RecordStep::Finished;
    }
    if (!SendFrames(record)) {
        return RecordStep::Failed;
    }
    m_events.Line("Send a row data block");
    return RecordStep::Sent;
}

bool UpsHidTransfer::SendFrames(std::span<const unsigned char> record) {
    HidFrameExchange frames(m_link, m_events, m_control,
                            {"Send the UPS firmware data OK", "Send the UPS firmware data Err",
                             "Send the UPS firmware data error"});
    return frames.SendRecord(record, FRAMES_PER_RECORD, [](unsigned, int answer) { return answer == CR; });
}

bool UpsHidTransfer::SendEndFrame() {
    const hid_frames::Frame end = hid_frames::EndFrame(UPS_END_FRAME_SIZE);
    return m_link.WriteReport(end.data(), static_cast<int>(end.size())) == 1;
}

ClosingReport UpsHidTransfer::Closing(bool succeeded) const { return UpsClosingReport(succeeded); }
