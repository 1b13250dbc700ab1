// Firmware file selection: choose an S19 file and prepare tmp.txt and tmp.bin
// for the device that is open.
#include <filesystem>

#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "base/ControlIds.h"
#include "dialog/DeviceSession.h"
#include "firmware/FirmwareImage.h"
#include "firmware/Preparation.h"
#include "dialog/ModalPrompt.h"
#include "firmware/TransferProfiles.h"
#include "protocol/TransferCatalog.h"

// What tells the UPS panel's file selection from the USB panel's.
struct FileSelection {
    std::vector<FileFilter> filters;
    std::string defaultExtension;
    const char* nameLine;
    FirmwareKind request;
    // Enabled only when the preparation returns 1; any other result disables it.
    int updateButton;
    int otherUpdateButton;
};

namespace {

// Where names are case-sensitive, "*.S19" misses "fw.s19"; tools also write
// S-records as .srec and .mot.
const FileFilter S19_FILES{"S19 files (*.s19 *.S19 *.srec *.mot)", "*.s19;*.S19;*.srec;*.mot"};

const FileSelection& UpsSelection() {
    static const FileSelection selection{{{"UPS FirmWare Files (*.UPS.S19)", "*.UPS.S19"},
                                          {"FirmWare Files (*.S19)", "*.S19"},
                                          {"All Files (*.*)", "*.*"},
                                          S19_FILES},
                                         "*.UPS.S19",
                                         UPS_FILE_NAME_LINE,
                                         FirmwareKind::Ups,
                                         ctl::IDC_UPS_UPDATE,
                                         ctl::IDC_USB_UPDATE};
    return selection;
}

const FileSelection& UsbSelection() {
    static const FileSelection selection{{{"USB FirmWare Files (*.USB.S19)", "*.USB.S19"},
                                          {"FirmWare Files (*.S19)", "*.S19"},
                                          {"All Files (*.*)", "*.*"},
                                          S19_FILES},
                                         "*.USB.S19",
                                         USB_FILE_NAME_LINE,
                                         FirmwareKind::Card,
                                         ctl::IDC_USB_UPDATE,
                                         ctl::IDC_UPS_UPDATE};
    return selection;
}

}  // namespace

void CTestDlg::OnSelectUpsFirmware() { SelectFirmwareFile(UpsSelection(), std::nullopt, {}); }

void CTestDlg::OnSelectUsbFirmware() { SelectFirmwareFile(UsbSelection(), std::nullopt, {}); }

bool CTestDlg::PrepareFirmware(FirmwareKind kind, const std::string& file, const PreparationOptions& options) {
    SelectFirmwareFile(kind == FirmwareKind::Ups ? UpsSelection() : UsbSelection(), file, options);
    return LastPreparation().ready;
}

void CTestDlg::SelectFirmwareFile(const FileSelection& selection, std::optional<std::string> path,
                                  const PreparationOptions& options) {
    AppendLog(LOG_SEPARATOR);
    std::error_code error;
    const std::filesystem::path saved = std::filesystem::current_path(error);
    if (!path) {
        path = m_view.OpenFileDialog(selection.filters, selection.defaultExtension, selection.defaultExtension);
    }
    if (!path) {
        return;
    }
    AppendLog(selection.nameLine);
    AppendLog(*path);
    // tmp.txt and tmp.bin belong in the directory the update reads them from.
    std::filesystem::current_path(saved, error);
    const int result = PrepareFirmwareImage(*path, static_cast<int>(selection.request), options);
    EnableControl(selection.updateButton, result == 1);
    // tmp.bin is no longer the image the other panel prepared: its rows would
    // be sent in the wrong stride.
    EnableControl(selection.otherUpdateButton, false);
    AppendLog(LOG_SEPARATOR);
    m_prepared.Ended(selection.request, *path, result == 1);
    const PreparationResult ended = m_prepared.Last();
    PostResult(Operation::Prepare, result == 1 ? Outcome::Succeeded : Outcome::Failed, result == 1 ? "" : ended.reason);
}

// Every request other than the UPS's is the card's.
int CTestDlg::PrepareFirmwareImage(std::string path, int request, const PreparationOptions& options) {
    const FirmwareKind firmware = request == TARGET_UPS ? FirmwareKind::Ups : FirmwareKind::Card;
    // The image's bytes stay in tmp.bin: the update reads them from there.
    PreparationSettings settings{std::nullopt, firmware == FirmwareKind::Ups, false};
    bool deviceOpen = true;
    const std::optional<PreparationTarget>& target = options.target;
    const LinkMode link = target ? target->link : m_session->Mode();
    const bool hidReady = link == LINK_HID && (target || m_session->Hid().IsOpen());
    const TransferProfile* transfer = TransferProfiles::PreparedFor(firmware, link, Transfers().Profiles());
    if ((hidReady || link == LINK_SERIAL) && transfer != nullptr) {
        const ModelFamily family = FamilyOf(target ? target->model : SelectedModel());
        if (family == ModelFamily::None) {
            AppendLog("Don't Support This Type UPS!");
            m_prepared.Failed("Don't Support This Type UPS!");
            return 0;
        }
        settings.image = FirmwareImage::Settings::For(*transfer, family);
    } else {
        // The image keeps the settings it had.
        AppendLog("Please open device first!");
        deviceOpen = false;
    }
    PreparationOverrides overrides{options.acceptBadRecords, &m_closing};
    PreparationResult result = Prepare(m_prepared.Image(), settings, path, overrides);
    // Tells the steps from the one numbered `from` on.
    const auto tell = [this](const PreparationResult& prepared, std::size_t from) {
        for (std::size_t i = from; i < prepared.steps.size(); ++i) {
            const PreparationStep& step = prepared.steps[i];
            if (step.kind == PreparationStep::Kind::Line) {
                AppendLog(step.text);
            } else if (step.kind == PreparationStep::Kind::Detail) {
                m_states.Detail(step.text);
            } else {
                ShowBox(step.text, APP_CAPTION, m_prepared.ImageProblem());
            }
        }
    };
    tell(result, 0);
    if (result.question) {
        const std::size_t told = result.steps.size();
        overrides.acceptBadRecords = m_view.AskYesNo(*result.question, APP_CAPTION);
        result = Prepare(m_prepared.Image(), settings, path, overrides);
        tell(result, told);
    }
    const bool ready = result.ready;
    // What the update may send: exactly the bytes it wrote.
    m_prepared.Prepared(std::move(result));
    if (!deviceOpen) {
        m_prepared.NoDevice();
        return 0;
    }
    return ready ? 1 : 0;
}
