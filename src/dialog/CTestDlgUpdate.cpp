// Firmware update control: the handlers make the request of the form's
// values and start the update job, whose worker runs the whole update
// (UpdateRun). Also cancel and the protect-section option.
#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "dialog/DeviceSession.h"
#include "dialog/UpdateRun.h"
#include "dialog/UpdateStart.h"

namespace {

constexpr const char* LINK_BUSY_LINE = "The link is busy, the update was not started";

}  // namespace

void CTestDlg::OnUpsUpdateFirmware() {
    if (m_session->Mode() == LINK_HID && m_session->Hid().IsOpen()) {
        StartUpdate(UpdateStart::UpsHid());
    } else if (m_session->Mode() == LINK_SERIAL) {
        StartUpdate(UpdateStart::UpsSerial());
    } else {
        AppendLog("Please open device first!");
    }
}

void CTestDlg::OnCardUpdateFirmware() {
    if (!m_session->Hid().IsOpen()) {
        AppendLog("Please open device first!");
        return;
    }
    StartUpdate(UpdateStart::Card());
}

void CTestDlg::Update(FirmwareKind kind, const std::string& file, const UpdateOptions& options) {
    if (!PrepareFirmware(kind, file, {options.acceptBadRecords, std::nullopt})) {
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

void CTestDlg::StartUpdate(const UpdateStart& update) {
    UpdateData(true);
    const UpdateRequest request{&update, SelectedModel(),
                                m_form.m_verifyVersion != 0 || m_form.m_versionCheck.verify, m_form.m_versionCheck,
                                m_prepared.Bytes()};
    // A cancel pressed from here on is for this update; one left from before is not.
    m_updateJob.ForgetCancel();
    m_updateJob.Set(TransferResult{});
    const bool started = m_updateJob.Start(
        [this, request] {
            const auto keep = [this](const TransferResult& result) { m_updateJob.Set(result); };
            return UpdateRun(*m_session, m_states, m_view, m_updateJob.Control(), keep).Run(request);
        },
        [this](const TransferResult& result) { PostResult(Operation::Update, result.outcome, result.reason); });
    if (!started) {
        AppendLog(LINK_BUSY_LINE);  // an update is still running
    }
}

void CTestDlg::OnCancelUpdate() { m_updateJob.Cancel(); }

void CTestDlg::OnUpdateProtectSection() {
    UpdateData(true);
    if (m_form.m_protectSection == 1) {
        ShowBox("BE CAREFUL! This function will damage the unit if your update process has terminated", APP_CAPTION);
    }
}
