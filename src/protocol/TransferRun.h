#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "base/Event.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"

// The record loop that every transfer shares: "Cancel Update" at the top of
// each record, a progress step per record (sent or skipped), the engine's
// own handling of the record, and the end frame after a success.
class TransferRun {
public:
    // The line of an end frame that went out.
    static constexpr const char* END_FRAME_SENT_LINE = "Send EOF Command OK";

    // Called with the percent after every step, and with 100 when an engine
    // finishes early.
    using ProgressStep = std::function<void(int percent)>;

    TransferRun(TransferEngine& engine, EventSink& events, TransferControl control, ProgressStep progress);

    // True when every record was handled, the loop ended without failure or
    // cancel, and the end frame went out.
    bool Run(std::span<const unsigned char> image);

    // Whether a run over this image would send at least one data frame.
    static bool SendsAnyFrame(const TransferEngine& engine, std::span<const unsigned char> image);

    // Data frames sent so far, and those the image makes under the settings
    // at the start (a protected section ticked meanwhile changes what is sent).
    std::size_t FramesSent() const { return m_framesSent; }
    std::size_t FramesToSend() const { return m_framesToSend; }
    // "Cancel Update" ended the run.
    bool Cancelled() const { return m_cancelled; }

private:
    static std::size_t RecordsPlanned(const TransferEngine& engine, std::span<const unsigned char> image,
                                     std::size_t most = SIZE_MAX);
    bool TakeCancel();
    bool RecordMissing(std::size_t cursor, std::size_t length);
    bool Loop(std::span<const unsigned char> image);

    TransferEngine& m_engine;
    EventSink& m_events;
    TransferControl m_control;
    ProgressStep m_progress;
    std::size_t m_framesSent = 0;
    std::size_t m_framesToSend = 0;
    bool m_cancelled = false;
};
