/*
 * Sends UPS firmware records over HID, judging by the two address bytes of each record whether it
 * is sent, skipped or ends the transfer. Plan decides without touching the device and SendRecord
 * acts on that decision, so a count made beforehand agrees with the run as long as protectSection
 * does not change. The frames go through m_frames, which is given the base class's m_sent.
 */
#include "protocol/UpsHidTransfer.h"


namespace {

constexpr int CR = 0x0D;
constexpr unsigned FRAMES_PER_RECORD = 2;
constexpr unsigned char UPS_END_FRAME_SIZE = 0x10;

// The "TR" family sends below 0xFA00, from 0xFBC0 to 0xFBFF and from 0xFE00 on.
bool TrFamilySends(unsigned hi, unsigned lo) { return hi < 0xFA || hi >= 0xFE || (hi == 0xFB && lo >= 0xC0); }

}  // namespace

UpsHidTransfer::UpsHidTransfer(HidLink& link, EventSink& events, TransferControl control, std::string model)
    : m_events(events),
      m_control(control),
      m_model(std::move(model)),
      m_frames(link, events, control,
               {"Send the UPS firmware data OK", "Send the UPS firmware data Err", "Send the UPS firmware data error"}, m_sent) {}

// A non-zero protectSection sends every record, whatever the model. With it at zero, a "TR" model
// sends a record at 0xFBC0 and skips one at 0xFB80, while for another model either address
// finishes the transfer. The record must hold at least three bytes.
RecordStep UpsHidTransfer::Plan(std::span<const unsigned char> record) const {
    const unsigned hi = record[1];
    const unsigned lo = record[2];
    if (m_control.protectSection != 0) {
        return RecordStep::Sent;
    }
    if (m_model.find("TR") != std::string::npos) {
        return TrFamilySends(hi, lo) ? RecordStep::Sent : RecordStep::Skipped;
    }
    return hi >= 0xFB ? RecordStep::Finished : RecordStep::Sent;
}

RecordStep UpsHidTransfer::SendRecord(std::span<const unsigned char> record) {
    const bool trFamily = m_model.find("TR") != std::string::npos;
    switch (Plan(record)) {
        case RecordStep::Skipped:
            m_events.Line("Skip a row data block");
            return RecordStep::Skipped;
        // The record that ends the transfer is not sent itself, nor is anything after it.
        case RecordStep::Finished:
            m_events.Line("Skip row data block");
            return RecordStep::Finished;
        default:
            break;
    }
    if (!SendFrames(record)) {
        return RecordStep::Failed;
    }
    if (!trFamily) {
        m_events.Line("Send a row data block");
    }
    return RecordStep::Sent;
}

bool UpsHidTransfer::SendFrames(std::span<const unsigned char> record) {
    // Both frames of a record need the same answer, a CR, so the frame's index is ignored.
    return m_frames.SendRecord(record, FRAMES_PER_RECORD, [](unsigned, int answer) { return answer == CR; });
}

bool UpsHidTransfer::SendEndFrame() { return m_frames.SendEndFrame(UPS_END_FRAME_SIZE); }

ClosingReport UpsHidTransfer::Closing(bool succeeded) const { return UpsClosingReport(succeeded); }
