#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Event.h"
#include "base/LinkLease.h"
#include "dialog/DetailTrail.h"
#include "dialog/DialogResults.h"
#include "dialog/FirmwareVersionCheck.h"
#include "dialog/UpdateRequest.h"
#include "protocol/ReadinessCheck.h"
#include "protocol/TransferControl.h"

class DeviceSession;
class ModalPrompt;
class TransferEngine;
struct ClosingReport;
struct TransferProfile;

// A firmware update as one run, from the transfer's profile row: it takes
// the session's link, refuses an update that could not be true (stopped
// already, reports too short for a frame, an image changed since its
// preparation or one that would send no frame), asks the version when asked
// to, asks the device the row's question, runs the row's engine record by
// record in the frame every transfer shares (tmp.bin loaded, progress, the
// start and end states of the row's panel) and closes with the report, the
// version check and the box.
class UpdateRun {
public:
    // Told the result whenever it grows, so that front ends read it while
    // the run goes on (its box waits for the user).
    using Keep = std::function<void(const TransferResult&)>;

    UpdateRun(DeviceSession& session, EventSink& events, ModalPrompt& prompt, TransferControl control,
              Keep keep = {});
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // On the caller's thread (the update job's worker).
    TransferResult Run(const UpdateRequest& request);

    // Sends "ICP\r" at the port's current rate and reads the answer at 9600
    // baud; a failure hands the link back before its box.
    ReadinessAnswer CheckSerialUpdateReady();
    // The length of the image read for this update; -1 when there is none
    // (or the link mode has no transfer to walk it).
    int LoadUpdateImage() const;

private:
    struct FrameCount {
        std::size_t sent = 0;
        std::size_t toSend = 0;
    };
    // How the record loop ended beyond success: cancelled, the details it
    // gave, the frames it sent.
    struct TransferEnd {
        bool cancelled = false;
        std::string details;
        FrameCount frames;
    };

    bool Allowed();
    bool Refuse(const std::string& line, const std::string& detail);
    bool HidReady();
    bool SerialReady();
    // An update that ended before its transfer began.
    void NotStarted(Outcome outcome, const std::string& reason);
    void Transfer();
    bool BeginTransfer();
    void ShowPercent(int percent, FrameCount frames);
    void SetStates(const std::vector<std::pair<int, bool>>& states);
    void EndTransfer(bool succeeded, const ClosingReport& report, const TransferEnd& end);
    // Why a transfer failed, as its box tells it.
    std::string FailureReason(const TransferEnd& end) const;
    void Kept();

    DeviceSession& m_session;
    DetailTrail m_events;
    ModalPrompt& m_prompt;
    TransferControl m_control;
    Keep m_keep;
    UpdateRequest m_request;
    const TransferProfile* m_transfer = nullptr;
    std::unique_ptr<TransferEngine> m_engine;
    // Held from the readiness check to the closing report.
    LinkLease::Guard m_lease;
    // tmp.bin as it was read before the readiness check: what the transfer sends.
    std::vector<unsigned char> m_image;
    bool m_imageLoaded = false;
    // Asked around the update, when it is.
    std::optional<FirmwareVersionCheck> m_versions;
    // What the percent field showed last.
    std::string m_percentText;
    TransferResult m_result;
};
