/*
 * Sends card firmware by giving each record to HidFrameExchange and judging the answers it brings
 * back. Begin sets the first-record flags, SendFrames consults them and AfterRecord clears them,
 * so Begin must run before the first record of an image. The CPU kind found on the way stays for
 * Closing.
 */
#include "protocol/CardTransfer.h"

#include <chrono>

#include "firmware/TransferProfiles.h"

namespace {

constexpr int CR = 0x0D;
constexpr unsigned LENIENT_FIRST_ADDRESS = 0xDC80;

}  // namespace

CardTransfer::CardTransfer(HidLink& link, EventSink& events, TransferControl control,
                           std::optional<std::chrono::milliseconds> firstRecordPause)
    : TransferEngine(TransferProfiles::Card(), events, control),
      m_frames(link, events, control, Profile(), m_sent),
      m_firstRecordPause(firstRecordPause.value_or(Profile().pauseBeforeFirstRecord)) {}

bool CardTransfer::Begin(std::span<const unsigned char> image) {
    m_cardFirstRow = 1;
    m_cardJB8 = 0;
    // The address is in bytes 1 and 2, high byte first. The size test comes first so that a
    // shorter image is not read past its end.
    m_cardLenient = image.size() >= 3 && image[1] * 256U + image[2] == LENIENT_FIRST_ADDRESS ? 1 : 0;
    // A stop during the pause is seen at the first frame.
    m_control.abort.SleepFor(m_firstRecordPause);
    return true;
}

// Only the first record, sent or skipped, is judged by the first-record flags.
void CardTransfer::AfterRecord() {
    m_cardLenient = 0;
    m_cardFirstRow = 0;
}

bool CardTransfer::SendFrames(std::span<const unsigned char> record) {
    return m_frames.SendRecord(record, [this](unsigned k, int answer) {
        if (k == 0 && answer == CR && m_cardFirstRow == 1) {
            m_cardJB8 = 1;
        }
        // The judge also runs when no answer came, so in a lenient record silence passes too.
        return answer == CR || m_cardLenient == 1;
    });
}

bool CardTransfer::SendEndFrame() { return m_frames.SendEndFrame(); }

ClosingReport CardTransfer::Closing(bool succeeded) const {
    return Profile().Closing(succeeded, IsJb8() ? "JB8" : "JB1");
}
