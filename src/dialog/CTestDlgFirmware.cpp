// Firmware file selection: choose an S19 file and prepare tmp.txt and tmp.bin
// for the device that is open.
#include <filesystem>

#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "base/ControlIds.h"
#include "dialog/DeviceSession.h"
#include "firmware/FirmwareImage.h"
#include "firmware/Preparation.h"
#include "firmware/TransferProfiles.h"
#include "protocol/TransferCatalog.h"

// What tells the UPS panel's file selection from the USB panel's.
struct FileSelection {
    std::vector<FileFilter> filters;
    std::string defaultExtension;
    const char* nameLine;
    FirmwareKind request;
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
                                         "The UPS firmware file name is",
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
                                         "The USB firmware file name is",
                                         FirmwareKind::Card,
                                         ctl::IDC_USB_UPDATE,
                                         ctl::IDC_UPS_UPDATE};
    return selection;
}

}  // namespace

void CTestDlg::OnSelectUpsFirmware() { SelectFirmwareFile(UpsSelection(), std::nullopt); }

void CTestDlg::OnSelectUsbFirmware() { SelectFirmwareFile(UsbSelection(), std::nullopt); }

bool CTestDlg::PrepareFirmware(FirmwareKind kind, const std::string& file, bool acceptBadRecords) {
    m_acceptBadRecords = acceptBadRecords;
    SelectFirmwareFile(kind == FirmwareKind::Ups ? UpsSelection() : UsbSelection(), file);
    m_acceptBadRecords.reset();
    return LastPreparation().ready;
}

void CTestDlg::SelectFirmwareFile(const FileSelection& selection, std::optional<std::string> path) {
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
    const int result = PrepareFirmwareImage(*path, static_cast<int>(selection.request));
    EnableControl(selection.updateButton, result == 1);
    // tmp.bin is no longer the image the other panel prepared: its rows would
    // be sent in the wrong stride.
    EnableControl(selection.otherUpdateButton, false);
    AppendLog(LOG_SEPARATOR);
    {
        std::lock_guard lock(m_resultMutex);
        m_lastPreparation = m_preparation;
        m_lastPreparation.ready = result == 1;
        m_lastPreparation.request = selection.request;
        m_lastPreparation.file = *path;
    }
    PostResult("prepare", result == 1 ? Outcome::Succeeded : Outcome::Failed, result == 1 ? "" : m_preparation.reason);
}

void CTestDlg::SetPreparationTarget(std::optional<PreparationTarget> target) {
    m_preparationTarget = std::move(target);
}

ModelFamily CTestDlg::SelectedFamily() {
    return FamilyOf(m_preparationTarget ? m_preparationTarget->model : SelectedModel());
}

// Every request other than the UPS's is the card's.
int CTestDlg::PrepareFirmwareImage(std::string path, int request) {
    const FirmwareKind firmware = request == TARGET_UPS ? FirmwareKind::Ups : FirmwareKind::Card;
    // The image's bytes stay in tmp.bin: the update reads them from there.
    PreparationSettings settings{std::nullopt, firmware == FirmwareKind::Ups, false};
    bool deviceOpen = true;
    const LinkMode link = m_preparationTarget ? m_preparationTarget->link : m_session->Mode();
    const bool hidReady = link == LINK_HID && (m_preparationTarget || m_hid.IsOpen());
    const TransferProfile* transfer = TransferProfiles::PreparedFor(firmware, link, Transfers().Profiles());
    if ((hidReady || link == LINK_SERIAL) && transfer != nullptr) {
        const ModelFamily family = SelectedFamily();
        if (family == ModelFamily::None) {
            return FailPreparation("Don't Support This Type UPS!");
        }
        settings.image = FirmwareImage::Settings::For(*transfer, family);
    } else {
        // The image keeps the settings it had.
        AppendLog("Please open device first!");
        deviceOpen = false;
    }
    PreparationOverrides overrides{m_acceptBadRecords, &m_closing};
    PreparationResult result = Prepare(*m_image, settings, path, overrides);
    std::size_t told = TellPreparation(result, 0);
    if (result.question) {
        overrides.acceptBadRecords = m_view.AskYesNo(*result.question, APP_CAPTION);
        result = Prepare(*m_image, settings, path, overrides);
        TellPreparation(result, told);
    }
    m_preparedImage.reset();
    if (result.ready) {
        // What the update may send: exactly these bytes.
        m_preparedImage = PreparedImage{result.imageBytes, result.imageCrc32};
    }
    m_preparation = result;
    m_preparation.steps.clear();
    if (!deviceOpen) {
        m_preparation.ready = false;
        if (result.ready) {
            m_preparation.reason = "no device is open";
        }
        return 0;
    }
    return result.ready ? 1 : 0;
}

// Tells the steps of a preparation from the one numbered `from` on; how many it has.
std::size_t CTestDlg::TellPreparation(const PreparationResult& result, std::size_t from) {
    for (std::size_t i = from; i < result.steps.size(); ++i) {
        const PreparationStep& step = result.steps[i];
        switch (step.kind) {
            case PreparationStep::Kind::Line:
                AppendLog(step.text);
                break;
            case PreparationStep::Kind::Detail:
                m_events.Detail(step.text);
                break;
            case PreparationStep::Kind::Box:
                ShowBox(step.text, APP_CAPTION, ImageProblem());
                break;
        }
    }
    return result.steps.size();
}

int CTestDlg::FailPreparation(const std::string& line) {
    AppendLog(line);
    m_preparation = PreparationResult{};
    m_preparation.reason = line;
    return 0;
}
