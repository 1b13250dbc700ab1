// Firmware file selection: choose an S19 file and prepare tmp.txt and tmp.bin
// for the device that is open.
#include <filesystem>

#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "dialog/ControlIds.h"

// What tells the UPS panel's file selection from the USB panel's.
struct FileSelection {
    std::vector<FileFilter> filters;
    std::string defaultExtension;
    const char* nameLine;
    int request;
    int updateButton;
    int otherUpdateButton;
};

namespace {

constexpr int REQUEST_UPS = 1;
constexpr int REQUEST_CARD = 2;

// What the file reader found wrong, right after the line of the step it failed.
void DetailIfAny(EventLog& events, const std::optional<std::string>& reason) {
    if (reason) {
        events.Detail(*reason);
    }
}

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
                                         REQUEST_UPS,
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
                                         REQUEST_CARD,
                                         ctl::IDC_USB_UPDATE,
                                         ctl::IDC_UPS_UPDATE};
    return selection;
}

}  // namespace

void CTestDlg::OnSelectUpsFirmware() { SelectFirmwareFile(UpsSelection()); }

void CTestDlg::OnSelectUsbFirmware() { SelectFirmwareFile(UsbSelection()); }

void CTestDlg::SelectFirmwareFile(const FileSelection& selection) {
    AppendLog(LOG_SEPARATOR);
    std::error_code error;
    const std::filesystem::path saved = std::filesystem::current_path(error);
    const std::optional<std::string> path =
        m_view.OpenFileDialog(selection.filters, selection.defaultExtension, selection.defaultExtension);
    if (!path) {
        return;
    }
    AppendLog(selection.nameLine);
    AppendLog(*path);
    // tmp.txt and tmp.bin belong in the directory the update reads them from.
    std::filesystem::current_path(saved, error);
    const int result = PrepareFirmwareImage(*path, selection.request);
    EnableControl(selection.updateButton, result == 1);
    // tmp.bin is no longer the image the other panel prepared: its rows would
    // be sent in the wrong stride.
    EnableControl(selection.otherUpdateButton, false);
    AppendLog(LOG_SEPARATOR);
    {
        std::lock_guard lock(m_resultMutex);
        m_lastPreparation =
            PreparationResult{result == 1, selection.request, result == 1 ? "" : m_preparationFailure, *path};
    }
    PostResult("prepare", result == 1 ? Outcome::Succeeded : Outcome::Failed, result == 1 ? "" : m_preparationFailure);
}

void CTestDlg::SetPreparationTarget(std::optional<PreparationTarget> target) {
    m_preparationTarget = std::move(target);
}

// The family of the selected model: 1 for "TQ", 2 for "TR", 0 for neither.
int CTestDlg::SelectedFamily() {
    const std::string model = m_preparationTarget ? m_preparationTarget->model : SelectedModel();
    if (model.find("TQ") != std::string::npos) {
        return 1;
    }
    return model.find("TR") != std::string::npos ? 2 : 0;
}

int CTestDlg::PrepareFirmwareImage(std::string path, int request) {
    int result = 1;
    m_preparationFailure.clear();
    m_preparedImage.reset();
    const LinkMode link = m_preparationTarget ? m_preparationTarget->link : m_linkMode;
    const bool hidReady = link == LINK_HID && (m_preparationTarget || m_hid.IsOpen() == 1);
    if (hidReady || link == LINK_SERIAL) {
        const int family = SelectedFamily();
        if (family == 0) {
            return FailPreparation("Don't Support This Type UPS!");
        }
        m_image.m_family = family;
        const bool ups = request == REQUEST_UPS || link == LINK_SERIAL;
        m_image.m_link = link;
        m_image.m_target = ups ? TARGET_UPS : TARGET_CARD;
        m_image.m_rowSize = link == LINK_SERIAL ? 128 : (ups ? 16 : 32);
    } else {
        AppendLog("Please open device first!");
        m_preparationFailure = "no device is open";
        result = 0;
    }
    if (m_image.ReadS19File(path) == 0) {
        if (m_image.Stopped()) {
            return StopPreparation();
        }
        DetailFileProblem();
        FailPreparation("Build S19 block list error");
        DetailIfAny(m_events, m_image.ReadReport().fault);
        return 0;
    }
    if (!AcceptBadRecords()) {
        AppendLog("Build S19 block list error");
        return 0;
    }
    AppendLog("Build S19 block list OK");
    if (m_image.BuildRawBlocks() == 0) {
        if (m_image.Stopped()) {
            return StopPreparation();
        }
        if (const auto complaint = m_image.CheckBuildInput()) {
            AppendLog(*complaint);
        }
        FailPreparation("Build Raw block list error");
        DetailIfAny(m_events, m_image.ReadReport().fault);
        return 0;
    }
    AppendLog("Build Raw block list OK");
    // Rows of the wrong shape come from records of the wrong shape.
    if (request == REQUEST_UPS) {
        if (const auto complaint = m_image.ReorderForUpsUpdate()) {
            FailPreparation(*complaint);
            DetailIfAny(m_events, m_image.ReadReport().shape);
            return 0;
        }
    }
    if (const auto complaint = m_image.CheckImageRows()) {
        if (m_image.Stopped()) {
            return StopPreparation();
        }
        FailPreparation(*complaint);
        DetailIfAny(m_events, m_image.ReadReport().shape);
        return 0;
    }
    // tmp.txt waits beside its place until tmp.bin is written: the two are
    // replaced together or not at all.
    if (m_image.WriteTextFile() == 0) {
        if (m_image.Stopped()) {
            return StopPreparation();
        }
        DetailFileProblem();
        return FailPreparation("Write to tmp.txt file error");
    }
    AppendLog("Write to tmp.txt file OK");
    if (m_image.WriteBinFile(IMAGE_BIN_FILE) == 0) {
        if (m_image.Stopped()) {
            return StopPreparation();
        }
        DetailFileProblem();
        m_events.Detail(std::string(IMAGE_TXT_FILE) + " and " + IMAGE_BIN_FILE + " keep what they held");
        return FailPreparation("Write to tmp.bin file error");
    }
    AppendLog("Write to tmp.bin file OK");
    // What the update may send: exactly these bytes.
    m_preparedImage = m_image.TakeBinBytes();
    return result;
}

// A record whose checksum or length is wrong may be a damaged file: it goes
// to the device only when the user says so.
bool CTestDlg::AcceptBadRecords() {
    const std::optional<std::string> problem = m_image.RecordProblem();
    if (!problem) {
        return true;
    }
    const std::string bad = "Bad S19 record, " + *problem;
    AppendLog(bad);
    if (m_view.AskYesNo(bad + "\nThe file may be damaged. Use its records as they are read?", APP_CAPTION)) {
        m_events.Detail("the bad records are used as they are read, as asked");
        return true;
    }
    m_preparationFailure = bad + "; nothing was prepared";
    return false;
}

void CTestDlg::DetailFileProblem() {
    if (!m_image.FileProblem().empty()) {
        m_events.Detail(m_image.FileProblem());
    }
}

int CTestDlg::StopPreparation() {
    m_preparationFailure = "the preparation was stopped";
    m_events.Detail(m_preparationFailure + "; " + IMAGE_TXT_FILE + " and " + IMAGE_BIN_FILE + " keep what they held");
    return 0;
}

int CTestDlg::FailPreparation(const std::string& line) {
    AppendLog(line);
    m_preparationFailure = line;
    return 0;
}
