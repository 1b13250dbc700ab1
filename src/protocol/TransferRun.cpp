#include "protocol/TransferRun.h"

#include <string>

TransferRun::TransferRun(TransferEngine& engine, EventSink& events, TransferControl control, ProgressStep progress)
    : m_engine(engine), m_events(events), m_control(control), m_progress(std::move(progress)) {}

bool TransferRun::Run(std::span<const unsigned char> image) {
    if (!Loop(image)) {
        m_engine.AfterFailure();
        return false;
    }
    // An end frame that did not go out leaves the device without its end:
    // that is no success.
    const bool ended = m_engine.SendEndFrame();
    m_events.Line(ended ? "Send EOF Command OK" : "Send EOF Command ERROR!");
    if (!ended) {
        m_engine.AfterFailure();
    }
    return ended;
}

bool TransferRun::Loop(std::span<const unsigned char> image) {
    if (!m_engine.Begin(image)) {
        return false;
    }
    const std::size_t recordSize = static_cast<std::size_t>(m_engine.Profile().RecordSize());
    const auto framesPerRecord = static_cast<std::size_t>(m_engine.Profile().FramesPerRecord());
    m_framesToSend = RecordsPlanned(m_engine, image) * framesPerRecord;
    const long long length = static_cast<long long>(image.size());
    std::size_t cursor = 0;
    long long done = 0;
    while (done < length) {
        if ((m_engine.Profile().honoursCancel && TakeCancel()) || RecordMissing(cursor, image.size())) {
            return false;
        }
        done += static_cast<long long>(recordSize);
        m_progress(static_cast<int>(done * 100 / length));
        switch (m_engine.SendRecord(image.subspan(cursor, recordSize))) {
            case RecordStep::Sent:
                m_framesSent += framesPerRecord;
                cursor += recordSize;
                break;
            case RecordStep::Skipped:
                cursor += recordSize;
                break;
            case RecordStep::Finished:
                m_progress(100);
                return true;
            case RecordStep::Failed:
                return false;
        }
    }
    return true;
}

bool TransferRun::TakeCancel() {
    if (m_control.cancelUpdate != 1) {
        return false;
    }
    m_events.Line("***User cancel firmware update!!!");
    m_control.cancelUpdate = 0;
    m_cancelled = true;
    return true;
}

// A record cut short by the end of the image is never sent: the transfers
// step through the image in fixed strides and would read past it.
bool TransferRun::RecordMissing(std::size_t cursor, std::size_t length) {
    const std::size_t remaining = length - cursor;
    if (remaining >= static_cast<std::size_t>(m_engine.Profile().RecordSize())) {
        return false;
    }
    m_events.Line("The image ends with a partial record of " + std::to_string(remaining) + " bytes; it was not sent");
    return true;
}

bool TransferRun::SendsAnyFrame(const TransferEngine& engine, std::span<const unsigned char> image) {
    return RecordsPlanned(engine, image, 1) > 0;
}

// Records the engine would send, up to `most`: those before a record that
// ends the transfer, the skipped ones left out.
std::size_t TransferRun::RecordsPlanned(const TransferEngine& engine, std::span<const unsigned char> image,
                                       std::size_t most) {
    const std::size_t recordSize = static_cast<std::size_t>(engine.Profile().RecordSize());
    std::size_t sent = 0;
    for (std::size_t cursor = 0; cursor + recordSize <= image.size() && sent < most; cursor += recordSize) {
        switch (engine.Plan(image.subspan(cursor, recordSize))) {
            case RecordStep::Sent:
                ++sent;
                break;
            case RecordStep::Skipped:
                break;
            default:
                return sent;
        }
    }
    return sent;
}
