/*
 * Sends a firmware image record by record as HID frames and learns from the first answer which CPU
 * the card has. Begin must run before the first record, as it sets the flags that SendFrames
 * consults and SendRecord clears. The frame exchange does the sending; the callback here only
 * decides whether an answer will do. Closing words its result from the CPU found.
 */
#include "protocol/CardTransfer.h"

#include <chrono>


namespace {

constexpr int CR = 0x0D;
constexpr unsigned FRAMES_PER_RECORD = 4;
constexpr unsigned LENIENT_FIRST_ADDRESS = 0xDC80;
constexpr unsigned char CARD_END_FRAME_SIZE = 0x07;

}  // namespace

CardTransfer::CardTransfer(HidLink& link, EventSink& events, TransferControl control,
                           std::chrono::milliseconds firstRecordPause)
    : m_events(events),
      m_control(control),
      m_frames(link, events, control,
               {"Send the USB firmware data OK", "Send the USB firmware data Err", "Send the USB firmware data error"}, m_sent),
      m_firstRecordPause(firstRecordPause) {}

bool CardTransfer::Begin(std::span<const unsigned char> image) {
    m_cardFirstRow = 1;
    m_cardJB8 = 0;
    // Bytes 1 and 2 of the image are the first record's address, high byte first: DC 80 reads as
    // 0xDC80. An image too short to hold them is not lenient.
    m_cardLenient = image.size() >= 3 && image[1] * 256U + image[2] == LENIENT_FIRST_ADDRESS ? 1 : 0;
    // A stop during the pause is seen at the first frame.
    m_control.abort.SleepFor(m_firstRecordPause);
    return true;
}

// Records at 0x0000 to 0x00FF and from 0xF800 on are never sent.
RecordStep CardTransfer::Plan(std::span<const unsigned char> record) const {
    // The high address byte alone decides, so the record must hold at least two bytes.
    const unsigned hi = record[1];
    return hi == 0x00 || hi >= 0xF8 ? RecordStep::Skipped : RecordStep::Sent;
}

RecordStep CardTransfer::SendRecord(std::span<const unsigned char> record) {
    RecordStep step = RecordStep::Sent;
    if (Plan(record) == RecordStep::Skipped) {
        m_events.Line("Skip a USB row data block");
        step = RecordStep::Skipped;
    } else if (SendFrames(record)) {
        m_events.Line("Send a USB row data block(32bytes)");
    } else {
        step = RecordStep::Failed;
    }
    // Leniency and CPU detection belong to the first record alone, and even a skipped or failed
    // one uses them up.
    m_cardLenient = 0;
    m_cardFirstRow = 0;
    return step;
}

bool CardTransfer::SendFrames(std::span<const unsigned char> record) {
    return m_frames.SendRecord(record, FRAMES_PER_RECORD, [this](unsigned k, int answer) {
        // Detection comes before acceptance, so a lenient first record can still reveal a JB8.
        // Leniency covers all frames of that record.
        if (k == 0 && answer == CR && m_cardFirstRow == 1) {
            m_cardJB8 = 1;
        }
        return answer == CR || m_cardLenient == 1;
    });
}

bool CardTransfer::SendEndFrame() { return m_frames.SendEndFrame(CARD_END_FRAME_SIZE); }

// A failure names no CPU. On success, whatever was not recognised as JB8 is reported as JB1.
ClosingReport CardTransfer::Closing(bool succeeded) const {
    if (!succeeded) {
        return {"USB firmware update failure!", "USB Firmware Update Failure"};
    }
    const std::string cpu = IsJb8() ? "JB8" : "JB1";
    return {"USB firmware update for " + cpu + " CPU successful!", "USB Firmware Update For " + cpu + " CPU Successful"};
}
