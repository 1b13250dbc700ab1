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
#include "dialog/ControlIds.h"
#include "dialog/DeviceSession.h"
#include "protocol/CardTransfer.h"
#include "protocol/HidFrames.h"
#include "protocol/ReadinessCheck.h"
#include "protocol/TransferControl.h"
#include "protocol/TransferEngine.h"
#include "protocol/TransferRun.h"
#include "protocol/UpsHidTransfer.h"
#include "protocol/UpsSerialTransfer.h"

namespace {

// How long an update waits for an exchange that another thread has on the link.
constexpr std::chrono::milliseconds LINK_PATIENCE{3000};
constexpr const char* LINK_BUSY_LINE = "The link is busy, the update was not started";
constexpr const char* STOPPED_LINE = "The update was stopped before its end";
constexpr const char* UPDATE_IMAGE_NAME = "tmp.bin";
// Far above any image a 64 KiB device takes, in any row size.
constexpr std::size_t UPDATE_IMAGE_LIMIT = 1024 * 1024;

}  // namespace

// One row for each update: what tells it apart before its transfer begins,
// the engine of its transfer and the routine that runs it. A new transfer is
// one engine and one row here.
struct UpdateStart {
    const char* command;  // the HID readiness question
    const char* readyLine;
    int updateButton;
    int selectButton;
    const char* notReadyLine;
    const char* notReadyBox;
    bool overSerial;
    // The version check is the UPS's: FWV and V are its console commands.
    bool checksVersion;
    std::unique_ptr<TransferEngine> (*makeEngine)(CTestDlg& dialog);
    void (CTestDlg::*routine)();

    static const UpdateStart UPS_HID;
    static const UpdateStart CARD;
    static const UpdateStart UPS_SERIAL;
};

const UpdateStart UpdateStart::UPS_HID{
    "DFU\r", "UPS ready for firmware update", ctl::IDC_UPS_UPDATE, ctl::IDC_UPS_SELECT_FILE,
    "UPS no ready for firmware update", "Firmware update check ready error", false, true,
    [](CTestDlg& dialog) -> std::unique_ptr<TransferEngine> {
        return std::make_unique<UpsHidTransfer>(dialog.m_hid, dialog.m_events, dialog.Control(),
                                                dialog.m_updateJob.model);
    },
    &CTestDlg::UpsHidUpdateThread};
const UpdateStart UpdateStart::CARD{
    "UDFU\r", "USB ready for firmware update", ctl::IDC_USB_UPDATE, ctl::IDC_USB_SELECT_FILE,
    "USB no ready for firmware update", "USB Firmware update check ready error", false, false,
    [](CTestDlg& dialog) -> std::unique_ptr<TransferEngine> {
        return std::make_unique<CardTransfer>(dialog.m_hid, dialog.m_events, dialog.Control());
    },
    &CTestDlg::CardUpdateThread};
const UpdateStart UpdateStart::UPS_SERIAL{
    "", "UPS ready for firmware update", ctl::IDC_UPS_UPDATE, ctl::IDC_UPS_SELECT_FILE,
    "UPS no ready for firmware update", "Firmware update check ready error", true, true,
    [](CTestDlg& dialog) -> std::unique_ptr<TransferEngine> {
        return std::make_unique<UpsSerialTransfer>(dialog.m_serial, dialog.m_events, dialog.Control(),
                                                   dialog.m_session->ComPort());
    },
    &CTestDlg::UpsSerialUpdateThread};

namespace {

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

}  // namespace

void CTestDlg::OnUpsUpdateFirmware() {
    if (m_session->Mode() == LINK_HID && m_hid.IsOpen()) {
        StartUpdate(UpdateStart::UPS_HID);
    } else if (m_session->Mode() == LINK_SERIAL) {
        StartUpdate(UpdateStart::UPS_SERIAL);
    } else {
        AppendLog("Please open device first!");
    }
}

void CTestDlg::OnCardUpdateFirmware() {
    if (!m_hid.IsOpen()) {
        AppendLog("Please open device first!");
        return;
    }
    StartUpdate(UpdateStart::CARD);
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

void CTestDlg::StartUpdate(const UpdateStart& start) {
    UpdateData(true);
    m_updateJob.model = SelectedModel();
    // A cancel pressed from here on is for this update; one left from before is not.
    m_cancelUpdate = 0;
    m_updateJob.Set(TransferResult{});
    if (!m_updateJob.Start([this, &start] { UpdateWorker(start); })) {
        AppendLog(LINK_BUSY_LINE);  // an update is still running
    }
}

void CTestDlg::UpdateWorker(const UpdateStart& start) {
    m_updateJob.lease = m_session->Lease().Acquire(LINK_PATIENCE);
    if (!m_updateJob.lease) {
        AppendLog(LINK_BUSY_LINE);
        NotStarted(Outcome::Failed, "another exchange kept the link");
        return;
    }
    m_updateJob.engine = start.makeEngine(*this);
    if (!UpdateAllowed(start)) {
        m_updateJob.lease.Release();
        return;
    }
    m_updateJob.checkingVersion = start.checksVersion && (m_form.m_verifyVersion != 0 || m_versionCheck.verify);
    if (m_updateJob.checkingVersion) {
        AskVersionBefore();
    }
    const bool ready = start.overSerial ? SerialReady() : HidReady(start);
    if (ready) {
        (this->*start.routine)();
    }
    m_updateJob.lease.Release();
    m_updateJob.engine.reset();
}

// What would make a claimed success untrue is refused before the device is
// even asked: nothing is sent then.
bool CTestDlg::UpdateAllowed(const UpdateStart& start) {
    if (m_abortTransfer.IsRequested()) {
        AppendLog(STOPPED_LINE);
        NotStarted(Outcome::Failed, "the update was stopped before it began");
        return false;
    }
    if (!start.overSerial) {
        const int dataBytes = m_hid.OutputReportByteLength() - 1;
        if (dataBytes < static_cast<int>(hid_frames::Frame().size())) {
            return RefuseUpdate("The device's output reports cannot carry a firmware frame; nothing was sent",
                                "its output reports carry " + std::to_string(std::max(dataBytes, 0)) +
                                    " data bytes, a frame has 16");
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

bool CTestDlg::HidReady(const UpdateStart& start) {
    const ReadinessCheck::Answer answer = CheckHidUpdateReady(start.command);
    if (!answer.Ready()) {
        m_updateJob.lease.Release();
        AppendLog(start.notReadyLine);
        m_events.Detail(answer.Detail());
        ShowBox(start.notReadyBox, APP_CAPTION, answer.Detail());
        NotStarted(OutcomeOf(answer), answer.Detail());
        return false;
    }
    AppendLog(start.readyLine);
    EnableControl(start.updateButton, false);
    EnableControl(start.selectButton, false);
    return true;
}

bool CTestDlg::SerialReady() {
    const ReadinessCheck::Answer answer = CheckSerialUpdateReady();
    AppendLog(answer.Ready() ? "UPS firmware update completed" : "UPS firmware update fault");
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

// Sends "ICP\r" at the port's current rate and reads the answer at 9600 baud.
// A failure hands the link back before its box.
ReadinessCheck::Answer CTestDlg::CheckSerialUpdateReady() {
    const ReadinessCheck::Answer answer = ReadinessCheck::OverSerial(m_serial, m_session->ComPort());
    if (!answer.Ready()) {
        m_updateJob.lease.Release();
        // Silence, an echo and a question the line did not take all point at the cable.
        if (answer.kind != ReadinessCheck::Answer::Kind::NotReady) {
            AppendLog("Can't communicate with UPS, please check the RS232 cable connection.");
        }
        AppendLog("UPS no ready for firmware update");
        m_events.Detail(answer.Detail());
        ShowBox("Firmware update check ready error", "ERROR", answer.Detail());
        return answer;
    }
    AppendLog("UPS ready for firmware update");
    EnableControl(ctl::IDC_UPS_UPDATE, false);
    EnableControl(ctl::IDC_UPS_SELECT_FILE, false);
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
