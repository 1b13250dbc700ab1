// Firmware update control: the handlers make the request of the form's
// values and start the update job, whose worker runs the whole update
// (UpdateRun). Also cancel and the protect-section option.
#include "base/ControlIds.h"
#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "dialog/DeviceSession.h"
#include "dialog/UpdateRun.h"
#include "firmware/TransferProfiles.h"
#include "protocol/TransferCatalog.h"

namespace {

constexpr const char* LINK_BUSY_LINE = "The link is busy, the update was not started";

}  // namespace

void CTestDlg::OnUpsUpdateFirmware() { StartUpdateFrom(ctl::IDC_UPS_UPDATE, std::nullopt); }

void CTestDlg::OnCardUpdateFirmware() { StartUpdateFrom(ctl::IDC_USB_UPDATE, std::nullopt); }

const TransferCatalog& CTestDlg::Transfers() const {
    return m_transfers != nullptr ? *m_transfers : TransferCatalog::BuiltIn();
}

// Over HID the link must be open; the serial port's open state is not tested.
void CTestDlg::StartUpdateFrom(int updateButton, const std::optional<VersionCheck>& versionCheck) {
    const TransferProfile* transfer =
        TransferProfiles::StartedBy(updateButton, m_session->Mode(), Transfers().Profiles());
    if (transfer == nullptr || (transfer->link == LINK_HID && !m_session->Hid().IsOpen())) {
        AppendLog("Please open device first!");
        return;
    }
    StartUpdate(*transfer, versionCheck.value_or(m_form.m_versionCheck));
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
    StartUpdateFrom(kind == FirmwareKind::Ups ? ctl::IDC_UPS_UPDATE : ctl::IDC_USB_UPDATE, options.versionCheck);
}

void CTestDlg::StartUpdate(const TransferProfile& transfer, const VersionCheck& versionCheck) {
    UpdateData(true);
    const UpdateRequest request{&transfer, &Transfers(), SelectedModel(),
                                m_form.m_verifyVersion != 0 || versionCheck.verify, versionCheck, m_prepared.Written()};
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
