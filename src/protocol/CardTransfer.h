#pragma once

#include <chrono>
#include <optional>

#include "base/StopFlag.h"
#include "link/HidLink.h"
#include "protocol/HidFrameExchange.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"

// USB card firmware over HID: each 8-byte frame of a record acknowledged by
// a CR. The card's answer to the very first frame tells a JB8 CPU (a CR)
// from a JB1. A first record at 0xDC80 is taken whatever the card answers:
// cards of the JB1 kind do not acknowledge it, and that is wanted.
class CardTransfer : public TransferEngine {
public:
    // The card gets the profile's pause before its first record, unless told another.
    CardTransfer(HidLink& link, EventSink& events, TransferControl control,
                 std::optional<std::chrono::milliseconds> firstRecordPause = std::nullopt);

    bool Begin(std::span<const unsigned char> image) override;
    bool SendEndFrame() override;
    ClosingReport Closing(bool succeeded) const override;

    bool IsJb8() const { return m_cardJB8 == 1; }

private:
    bool SendFrames(std::span<const unsigned char> record) override;
    void AfterRecord() override;

    HidFrameExchange m_frames;
    std::chrono::milliseconds m_firstRecordPause;
    int m_cardFirstRow = 0;
    int m_cardLenient = 0;
    int m_cardJB8 = 0;
};
