#pragma once

#include <string>

#include "link/HidLink.h"
#include "protocol/HidFrameExchange.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"

// UPS firmware over HID: two acknowledged 8-byte frames per 16-byte record.
// Which records at the top of the address space are left out depends on the
// model: the "TR" family keeps a split protected range, every other model
// ends the transfer (as a success) at its first protected record.
class UpsHidTransfer : public TransferEngine {
public:
    UpsHidTransfer(HidLink& link, EventSink& events, TransferControl control, std::string model);

    int RecordSize() const override { return RECORD_SIZE; }
    int FramesPerRecord() const override { return 2; }
    RecordStep Plan(std::span<const unsigned char> record) const override;
    RecordStep SendRecord(std::span<const unsigned char> record) override;
    bool SendEndFrame() override;
    ClosingReport Closing(bool succeeded) const override;

    static constexpr int RECORD_SIZE = 20;

private:
    bool SendFrames(std::span<const unsigned char> record);

    EventSink& m_events;
    TransferControl m_control;
    std::string m_model;
    HidFrameExchange m_frames;
};
