#pragma once

#include <string>

#include "link/HidLink.h"
#include "protocol/HidFrameExchange.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"

// UPS firmware over HID: each 8-byte frame of a record acknowledged by a CR.
// Which records at the top of the address space are left out depends on the
// model's family (the profile's rules).
class UpsHidTransfer : public TransferEngine {
public:
    UpsHidTransfer(HidLink& link, EventSink& events, TransferControl control, const std::string& model);

    bool SendEndFrame() override;

private:
    bool SendFrames(std::span<const unsigned char> record) override;

    HidFrameExchange m_frames;
};
