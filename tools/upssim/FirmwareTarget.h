#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Reaction.h"
#include "SimOptions.h"

// The firmware loader of the simulated device: its answers to the readiness
// check and to the frames of a transfer, with the faults the options ask for.
//   HID:   "DFU" (UPS) or "UDFU" (card); 16-byte frames, each acknowledged
//          by an input report whose first byte is a CR.
//   RS232: "ICP"; 132-byte frames, each answered by an echo of its 128 data bytes.
class FirmwareTarget {
public:
    // What a refused frame gets over HID: anything but a CR first.
    static constexpr const char* FRAME_REFUSAL = "NAK\r";
    static constexpr int FRAMES_PER_CARD_RECORD = 4;

    explicit FirmwareTarget(const SimOptions& options);

    bool IsReadinessCommand(const std::string& command) const;
    // The answers to a readiness command, in order, given what the device says
    // to a command it does not know (nothing when silent). Starts a new
    // transfer: frames count from 1 again.
    std::vector<std::string> ReadinessAnswers(const std::optional<std::string>& unknownAnswer);
    // Whether those answers tell the tool to go on: the last one holds "FLH".
    bool Ready() const { return m_ready; }

    // A data frame, as opposed to the end frame or a broken one.
    bool IsDataFrame(const std::string& frame) const;
    // The device's reaction to the next data frame of the transfer.
    Reaction TakeDataFrame(const std::string& frame);

private:
    std::optional<std::string> FrameAnswer(const std::string& frame, int number) const;

    SimOptions m_options;
    int m_frames = 0;
    bool m_ready = false;
};
