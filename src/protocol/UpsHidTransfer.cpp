#include "protocol/UpsHidTransfer.h"

#include "firmware/TransferProfiles.h"

namespace {

constexpr int CR = 0x0D;

}  // namespace

UpsHidTransfer::UpsHidTransfer(HidLink& link, EventSink& events, TransferControl control, const std::string& model)
    : TransferEngine(TransferProfiles::UpsHid(), events, control, FamilyOf(model)),
      m_frames(link, events, control, Profile(), m_sent) {}

bool UpsHidTransfer::SendFrames(std::span<const unsigned char> record) {
    return m_frames.SendRecord(record, [](unsigned, int answer) { return answer == CR; });
}

bool UpsHidTransfer::SendEndFrame() { return m_frames.SendEndFrame(); }
