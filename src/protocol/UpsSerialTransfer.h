#pragma once

#include <chrono>
#include <string>

#include "link/SerialLink.h"
#include "protocol/AnswerPace.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"

// UPS firmware over RS232 at 9600 baud: one frame per record (the profile's
// layout makes it the record itself), whose data the UPS echoes back.
// Afterwards the port goes back to 2400 baud; after a failure it is reopened
// once here and once more at the very end. The double reopening is how the
// UPS has always been left, and it is wanted.
//
// Frames are answered in step: bytes that came after an echo and before the
// next frame (or the end frame) belong to no frame, so the device is out of
// step and the transfer fails. A frame the line does not take fails at once,
// and the end frame counts as sent only once it has left the port.
class UpsSerialTransfer : public TransferEngine {
public:
    UpsSerialTransfer(SerialLink& link, EventSink& events, TransferControl control, int comPort);

    bool SendEndFrame() override;
    void AfterFailure() override;
    // The console's rate again.
    void Finish() override { RestoreConsoleRate(); }
    void RestoreConsoleRate();

private:
    using Clock = std::chrono::steady_clock;

    bool SendFrames(std::span<const unsigned char> record) override;

    // False (with the detail) when input waits that belongs to no frame;
    // `wait` is how long to listen for it, `next` what was about to go out.
    // Before the end frame the line must stay quiet for the pace of the
    // echoes (AnswerPace), so that a late answer of the last frame shows.
    bool InStep(std::chrono::milliseconds wait, const std::string& next);

    SerialLink& m_link;
    int m_comPort;
    int m_recordsSent = 0;
    // What the device last answered, for the out-of-step detail.
    std::string m_lastAnswer = "the readiness answer";
    AnswerPace m_pace;
};
