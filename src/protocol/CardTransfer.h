#pragma once

#include <chrono>

#include "base/StopFlag.h"
#include "link/HidLink.h"
#include "protocol/HidFrameExchange.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"

// USB card firmware over HID: four acknowledged 8-byte frames per 32-byte
// record. The card's answer to the very first frame tells a JB8 CPU (a CR)
// from a JB1. A first record at 0xDC80 is taken whatever the card answers:
// cards of the JB1 kind do not acknowledge it, and that is wanted.
class CardTransfer : public TransferEngine {
public:
    // The card gets this long before its first record.
    static constexpr std::chrono::milliseconds PAUSE_BEFORE_FIRST_RECORD{50};

    CardTransfer(HidLink& link, EventSink& events, TransferControl control,
                 std::chrono::milliseconds firstRecordPause = PAUSE_BEFORE_FIRST_RECORD);

    int RecordSize() const override { return RECORD_SIZE; }
    int FramesPerRecord() const override { return 4; }
    bool HonoursCancel() const override { return false; }
    bool Begin(std::span<const unsigned char> image) override;
    RecordStep Plan(std::span<const unsigned char> record) const override;
    RecordStep SendRecord(std::span<const unsigned char> record) override;
    bool SendEndFrame() override;
    ClosingReport Closing(bool succeeded) const override;

    bool IsJb8() const { return m_cardJB8 == 1; }

    static constexpr int RECORD_SIZE = 36;

private:
    bool SendFrames(std::span<const unsigned char> record);

    EventSink& m_events;
    TransferControl m_control;
    HidFrameExchange m_frames;
    std::chrono::milliseconds m_firstRecordPause;
    int m_cardFirstRow = 0;
    int m_cardLenient = 0;
    int m_cardJB8 = 0;
};
