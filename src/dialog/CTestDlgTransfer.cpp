// The frame around every firmware transfer: loading tmp.bin, progress, the
// control states of start and end, and the closing report. The record loops
// themselves are the engines of src/protocol/.
#include <cstdio>
#include <cstdint>

#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "dialog/DeviceSession.h"
#include "firmware/TransferProfiles.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"
#include "protocol/TransferRun.h"

namespace {

// How long the end of an RS232 transfer waits to put the console's rate back.
constexpr std::chrono::milliseconds RESTORE_PATIENCE{10000};

}  // namespace

// The transfer routines run on the update worker, which made their engine
// and holds the link.
void CTestDlg::TransferRoutine(const TransferProfile& transfer) {
    if (&transfer == &TransferProfiles::UpsHid()) {
        UpsHidUpdateThread();
    } else if (&transfer == &TransferProfiles::Card()) {
        CardUpdateThread();
    } else if (&transfer == &TransferProfiles::UpsSerial()) {
        UpsSerialUpdateThread();
    } else {
        TransferThread(transfer.firmware == FirmwareKind::Card ? m_cardImageLength : m_upsImageLength);
    }
}

void CTestDlg::UpsHidUpdateThread() { RunTransfer(*m_updateJob.engine, m_upsImageLength); }

void CTestDlg::CardUpdateThread() { RunTransfer(*m_updateJob.engine, m_cardImageLength); }

void CTestDlg::UpsSerialUpdateThread() { TransferThread(m_upsImageLength); }

void CTestDlg::TransferThread(int& imageLength) {
    if (RunTransfer(*m_updateJob.engine, imageLength)) {
        // The closing report handed the link back for its box.
        m_updateJob.lease = m_session->Lease().Acquire(RESTORE_PATIENCE);
        m_updateJob.engine->Finish();
    }
}

TransferControl CTestDlg::Control() { return TransferControl{m_abortTransfer, m_cancelUpdate, m_form.m_protectSection}; }

bool CTestDlg::RunTransfer(TransferEngine& engine, int& imageLength) {
    const TransferProfile& transfer = engine.Profile();
    if (!BeginTransfer(transfer, imageLength)) {
        return false;
    }
    const std::uint64_t mark = m_detailTrail.Mark();
    TransferRun run(engine, m_events, Control(), [this, &transfer, &run](int percent) {
        ShowPercent(transfer, percent, {run.FramesSent(), run.FramesToSend()});
    });
    const bool succeeded = run.Run(m_updateImage);
    m_updateJob.Update([&](TransferResult& result) {
        result.framesSent = engine.Sent().Count();
        result.sentCrc32 = engine.Sent().Crc();
    });
    EndTransfer(transfer, succeeded, engine.Closing(succeeded), TransferEnd{run.Cancelled(), m_detailTrail.Since(mark),
                                                                        {run.FramesSent(), run.FramesToSend()}});
    return true;
}

// Loads the image and sets the start states; false (after the load error
// line) when there is nothing to send.
bool CTestDlg::BeginTransfer(const TransferProfile& transfer, int& imageLength) {
    AppendLog(LOG_SEPARATOR);
    imageLength = LoadUpdateImage();
    if (imageLength == -1) {
        AppendLog(transfer.texts.mapError);
        NotStarted(Outcome::Failed, "tmp.bin could not be loaded");
        return false;
    }
    AppendLog(transfer.texts.mapOk);
    ShowPercent(transfer, 0, FrameCount{});
    SetTransferStates(transfer.panel.startStates);
    return true;
}

void CTestDlg::ShowPercent(const TransferProfile& transfer, int percent, FrameCount frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%d %%", percent);
    m_percentText = text;
    const TransferProfile::Panel& panel = transfer.panel;
    Event progress = Event::Progress(panel.progressBar, panel.percentField, percent, m_percentText);
    progress.framesSent = frames.sent;
    progress.framesToSend = frames.toSend;
    m_events.Post(std::move(progress));
}

void CTestDlg::SetTransferStates(const std::vector<std::pair<int, bool>>& states) {
    for (const auto& [id, enable] : states) {
        EnableControl(id, enable);
    }
}

// The closing report, then the end states. The link is handed back before
// the box, which waits for the user.
void CTestDlg::EndTransfer(const TransferProfile& transfer, bool succeeded, const ClosingReport& report,
                           const TransferEnd& end) {
    const TransferProfile::Panel& panel = transfer.panel;
    // A cancelled update did not finish: its line says what it did.
    AppendLog((end.cancelled ? "Update cancelled at " : "Update finished ") + m_percentText + "!");
    AppendLog(report.line);
    // The versions join the closing report before its box.
    const OperationResult checked = succeeded && m_updateJob.checkingVersion
                                        ? CheckVersionAfter()
                                        : OperationResult{"update", succeeded ? Outcome::Succeeded : Outcome::Failed,
                                                          succeeded ? "" : TransferFailureReason(end)};
    m_updateJob.Update([&](TransferResult& result) {
        result.started = true;
        result.succeeded = succeeded;
        result.outcome = checked.outcome;
        result.closingLine = report.line;
        result.reason = checked.reason;
    });
    m_updateJob.lease.Release();
    ShowBox(report.box, APP_CAPTION, checked.reason);
    Event cleared = Event::Progress(panel.progressBar, panel.percentField, 0, "");
    cleared.framesSent = end.frames.sent;
    cleared.framesToSend = end.frames.toSend;
    m_events.Post(std::move(cleared));
    SetTransferStates(panel.endStates);
    m_updating = 0;
    AppendLog(LOG_SEPARATOR);
    PostResult("update", checked.outcome, checked.reason);
}

std::string CTestDlg::SelectedModel() {
    const int selected = m_view.SelectedDevice();
    if (selected < 0 || selected >= static_cast<int>(m_devices.size())) {
        return {};
    }
    return m_devices[static_cast<std::size_t>(selected)].model;
}
