#pragma once

#include <atomic>

#include "base/StopFlag.h"
#include "dialog/DialogResults.h"
#include "dialog/Job.h"
#include "protocol/TransferControl.h"

// A firmware update: its readiness check, transfer, closing report and
// version check (UpdateRun) run on the job's worker. What the window thread
// changes while the transfer runs lives here: "Cancel Update", "Update
// Protect Section" and the stop that closing the window requests.
class UpdateJob : public Job<TransferResult> {
public:
    ~UpdateJob() { Join(); }

    // "Cancel Update": the transfer stops at its next record as a failure.
    void Cancel() { m_cancelUpdate = 1; }
    // A cancel left from an earlier update is not for the next one.
    void ForgetCancel() { m_cancelUpdate = 0; }
    // The value of "Update Protect Section", read afresh for every record.
    void SetProtectSection(int value) { m_protectSection = value; }
    // Closing or Ctrl-C: a transfer stops at its next frame; never taken back.
    void Abort() { m_abort.Request(); }

    TransferControl Control() { return TransferControl{m_abort, m_cancelUpdate, m_protectSection}; }

private:
    StopFlag m_abort;
    std::atomic<int> m_cancelUpdate{0};
    std::atomic<int> m_protectSection{0};
};
