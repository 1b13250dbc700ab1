// Firmware update control. "Update Firmware" starts the update worker, which
// leases the link, refuses an update that could not be true (stopped already,
// reports too short for a frame, an image changed since its preparation or
// one that would send no frame), asks the device whether it is ready and
// then runs the transfer. Also cancel, the protect-section option and
// loading the prepared image.
#include "base/Crc32.h"
#include "base/FileRead.h"
#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "base/ControlIds.h"
#include "dialog/DeviceSession.h"
#include "firmware/TransferProfiles.h"
#include "protocol/ReadinessCheck.h"
#include "protocol/TransferCatalog.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"
#include "protocol/TransferRun.h"

namespace {

// How long an update waits for an exchange that another thread has on the link.
constexpr std::chrono::milliseconds LINK_PATIENCE{3000};
constexpr const char* LINK_BUSY_LINE = "The link is busy, the update was not started";
constexpr const char* STOPPED_LINE = "The update was stopped before its end";
constexpr const char* UPDATE_IMAGE_NAME = "tmp.bin";
// Far above any image a 64 KiB device takes, in any row size.
constexpr std::size_t UPDATE_IMAGE_LIMIT = 1024 * 1024;

// A question that did not go out was not left unanswered.
Outcome OutcomeOf(const ReadinessCheck::Answer& answer) {
    switch (answer.kind) {
        case ReadinessCheck::Answer::Kind::NotReady:
            return Outcome::Refused;
        case ReadinessCheck::Answer::Kind::WriteFailed:
            return Outcome::Failed;
        default:
            break;
    }
    return Outcome::NoAnswer;
}

// The caption of the readiness failure's box.
std::string NotReadyCaption(const TransferProfile& transfer) {
    return transfer.readiness.notReadyCaption != nullptr ? transfer.readiness.notReadyCaption : APP_CAPTION;
}

}  // namespace

void CTestDlg::OnUpsUpdateFirmware() { StartUpdateFrom(ctl::IDC_UPS_UPDATE); }

void CTestDlg::OnCardUpdateFirmware() { StartUpdateFrom(ctl::IDC_USB_UPDATE); }

const TransferCatalog& CTestDlg::Transfers() const {
    return m_transfers != nullptr ? *m_transfers : TransferCatalog::BuiltIn();
}

// Over HID the link must be open; the serial port's open state is not tested.
void CTestDlg::StartUpdateFrom(int updateButton) {
    const TransferProfile* transfer =
        TransferProfiles::StartedBy(updateButton, m_session->Mode(), Transfers().Profiles());
    if (transfer == nullptr || (transfer->link == LINK_HID && !m_hid.IsOpen())) {
        AppendLog("Please open device first!");
        return;
    }
    StartUpdate(*transfer);
}

void CTestDlg::Update(FirmwareKind kind, const std::string& file, const UpdateOptions& options) {
    if (!PrepareFirmware(kind, file, options.acceptBadRecords)) {
        return;
    }
    if (options.protectSection) {
        m_form.m_protectSection = 1;
        UpdateData(false);
        OnUpdateProtectSection();
    }
    if (options.versionCheck) {
        SetVersionCheck(*options.versionCheck);
    }
    if (kind == FirmwareKind::Ups) {
        OnUpsUpdateFirmware();
    } else {
        OnCardUpdateFirmware();
    }
}

void CTestDlg::StartUpdate(const TransferProfile& transfer) {
    UpdateData(true);
    m_updateJob.model = SelectedModel();
    // A cancel pressed from here on is for this update; one left from before is not.
    m_cancelUpdate = 0;
    m_updateJob.Set(TransferResult{});
    if (!m_updateJob.Start([this, &transfer] { UpdateWorker(transfer); })) {
        AppendLog(LINK_BUSY_LINE);  // an update is still running
    }
}

void CTestDlg::UpdateWorker(const TransferProfile& transfer) {
    m_updateJob.lease = m_session->Lease().Acquire(LINK_PATIENCE);
    if (!m_updateJob.lease) {
        AppendLog(LINK_BUSY_LINE);
        NotStarted(Outcome::Failed, "another exchange kept the link");
        return;
    }
    m_updateJob.engine = Transfers().Make(
        transfer, TransferParts{m_hid, m_serial, m_events, Control(), m_updateJob.model, m_session->ComPort()});
    if (!UpdateAllowed(transfer)) {
        m_updateJob.lease.Release();
        return;
    }
    m_updateJob.checkingVersion =
        transfer.checksVersion && (m_form.m_verifyVersion != 0 || m_versionCheck.verify);
    if (m_updateJob.checkingVersion) {
        AskVersionBefore();
    }
    const bool ready = transfer.link == LINK_SERIAL ? SerialReady(transfer) : HidReady(transfer);
    if (ready) {
        TransferRoutine(transfer);
    }
    m_updateJob.lease.Release();
    m_updateJob.engine.reset();
}

// What would make a claimed success untrue is refused before the device is
// even asked: nothing is sent then.
bool CTestDlg::UpdateAllowed(const TransferProfile& transfer) {
    if (m_abortTransfer.IsRequested()) {
        AppendLog(STOPPED_LINE);
        NotStarted(Outcome::Failed, "the update was stopped before it began");
        return false;
    }
    if (transfer.link == LINK_HID) {
        const int dataBytes = m_hid.OutputReportByteLength() - 1;
        if (dataBytes < transfer.frame.size) {
            return RefuseUpdate("The device's output reports cannot carry a firmware frame; nothing was sent",
                                "its output reports carry " + std::to_string(std::max(dataBytes, 0)) +
                                    " data bytes, a frame has " + std::to_string(transfer.frame.size));
        }
        if (m_hid.InputReportByteLength() < 2) {
            return RefuseUpdate("The device's input reports cannot carry an answer; nothing was sent",
                                "its input reports carry no data bytes, and every frame needs an answer");
        }
    }
    m_updateJob.imageLoaded = false;
    int error = 0;
    const std::optional<std::string> image = ReadRegularFile(UPDATE_IMAGE_NAME, UPDATE_IMAGE_LIMIT, error);
    if (!image || image->empty()) {
        return true;  // the transfer reports a missing image in its own words
    }
    m_updateImage.assign(image->begin(), image->end());
    m_updateJob.imageLoaded = true;
    if (m_preparedImage && (image->size() != m_preparedImage->bytes || Crc32::Of(*image) != m_preparedImage->crc32)) {
        return RefuseUpdate("tmp.bin changed since it was prepared; nothing was sent",
                            "prepare the firmware file again to send it");
    }
    if (!TransferRun::SendsAnyFrame(*m_updateJob.engine, m_updateImage)) {
        return RefuseUpdate("The image holds no record that this update would send; nothing was sent",
                            "every record lies in the protected section or past where this model stops");
    }
    return true;
}

bool CTestDlg::RefuseUpdate(const std::string& line, const std::string& detail) {
    AppendLog(line);
    m_events.Detail(detail);
    NotStarted(Outcome::Failed, line);
    return false;
}

bool CTestDlg::HidReady(const TransferProfile& transfer) {
    const TransferProfile::Readiness& readiness = transfer.readiness;
    const ReadinessCheck::Answer answer = CheckHidUpdateReady(readiness.command);
    if (!answer.Ready()) {
        m_updateJob.lease.Release();
        AppendLog(readiness.notReadyLine);
        m_events.Detail(answer.Detail());
        ShowBox(readiness.notReadyBox, NotReadyCaption(transfer), answer.Detail());
        NotStarted(OutcomeOf(answer), answer.Detail());
        return false;
    }
    AppendLog(readiness.readyLine);
    EnableControl(transfer.panel.updateButton, false);
    EnableControl(transfer.panel.selectButton, false);
    return true;
}

bool CTestDlg::SerialReady(const TransferProfile& transfer) {
    const ReadinessCheck::Answer answer = CheckSerialUpdateReady(transfer);
    AppendLog(answer.Ready() ? transfer.readiness.startedLine : transfer.readiness.faultLine);
    if (!answer.Ready()) {
        NotStarted(OutcomeOf(answer), answer.Detail());
    }
    return answer.Ready();
}

void CTestDlg::NotStarted(Outcome outcome, const std::string& reason) {
    m_updateJob.Update([&](TransferResult& result) {
        result.outcome = outcome;
        result.reason = reason;
    });
    PostResult("update", outcome, reason);
}

// The answer of this check alone decides: a flag left by an earlier, aborted
// update never does.
ReadinessCheck::Answer CTestDlg::CheckHidUpdateReady(const std::string& command) {
    const ReadinessCheck::Answer answer = ReadinessCheck::OverHid(m_hid, command);
    m_updating = answer.Ready() ? 1 : 0;
    return answer;
}

// Sends the question ("ICP\r") at the port's current rate and reads the
// answer at 9600 baud. A failure hands the link back before its box.
ReadinessCheck::Answer CTestDlg::CheckSerialUpdateReady(const TransferProfile& transfer) {
    const TransferProfile::Readiness& readiness = transfer.readiness;
    const ReadinessCheck::Answer answer =
        ReadinessCheck::OverSerial(m_serial, m_session->ComPort(), readiness.command);
    if (!answer.Ready()) {
        m_updateJob.lease.Release();
        // Silence, an echo and a question the line did not take all point at the cable.
        if (answer.kind != ReadinessCheck::Answer::Kind::NotReady) {
            AppendLog(readiness.unreachableLine);
        }
        AppendLog(readiness.notReadyLine);
        m_events.Detail(answer.Detail());
        ShowBox(readiness.notReadyBox, NotReadyCaption(transfer), answer.Detail());
        return answer;
    }
    AppendLog(readiness.readyLine);
    EnableControl(transfer.panel.updateButton, false);
    EnableControl(transfer.panel.selectButton, false);
    return answer;
}

void CTestDlg::OnCancelUpdate() { m_cancelUpdate = 1; }

void CTestDlg::AbortTransfer() {
    m_abortTransfer.Request();
    m_session->InterruptLinks();
}

void CTestDlg::OnUpdateProtectSection() {
    UpdateData(true);
    if (m_form.m_protectSection == 1) {
        ShowBox("BE CAREFUL! This function will damage the unit if your update process has terminated", APP_CAPTION);
    }
}

// The image was read once, before the readiness check, and is what the
// transfer sends; a link mode without a transfer has nothing to walk.
int CTestDlg::LoadUpdateImage() {
    if (!m_updateJob.imageLoaded || (m_session->Mode() != LINK_HID && m_session->Mode() != LINK_SERIAL)) {
        return -1;
    }
    return static_cast<int>(m_updateImage.size());
}
