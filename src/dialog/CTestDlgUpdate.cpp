// Firmware update control: the readiness checks, which run on the update
// worker together with the transfer they start, cancel, the protect-section
// option and loading the prepared image.
#include <fstream>
#include <iterator>

#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "dialog/ControlIds.h"
#include "protocol/ReadinessCheck.h"

namespace {

// How long an update waits for an exchange that another thread has on the link.
constexpr std::chrono::milliseconds LINK_PATIENCE{3000};
constexpr const char* LINK_BUSY_LINE = "The link is busy, the update was not started";

}  // namespace

// What tells the UPS's HID update from the card's.
struct HidUpdateStart {
    const char* command;
    const char* readyLine;
    int updateButton;
    int selectButton;
    void (CTestDlg::*thread)();
    const char* notReadyLine;
    const char* notReadyBox;
};

namespace {

const HidUpdateStart UPS_HID_START{"DFU\r",
                                   "UPS ready for firmware update",
                                   ctl::IDC_UPS_UPDATE,
                                   ctl::IDC_UPS_SELECT_FILE,
                                   nullptr,
                                   "UPS no ready for firmware update",
                                   "Firmware update check ready error"};
const HidUpdateStart CARD_START{"UDFU\r",
                                "USB ready for firmware update",
                                ctl::IDC_USB_UPDATE,
                                ctl::IDC_USB_SELECT_FILE,
                                nullptr,
                                "USB no ready for firmware update",
                                "USB Firmware update check ready error"};

}  // namespace

void CTestDlg::OnUpsUpdateFirmware() {
    if (m_linkMode == LINK_HID) {
        HidUpdateStart start = UPS_HID_START;
        start.thread = &CTestDlg::UpsHidUpdateThread;
        StartHidUpdate(start);
    } else if (m_linkMode == LINK_SERIAL) {
        UpdateData(true);
        StartUpdateWorker([this] { SerialUpdateWorker(); });
    } else {
        AppendLog("Please open device first!");
    }
}

void CTestDlg::OnCardUpdateFirmware() {
    HidUpdateStart start = CARD_START;
    start.thread = &CTestDlg::CardUpdateThread;
    StartHidUpdate(start);
}

void CTestDlg::StartHidUpdate(const HidUpdateStart& start) {
    if (m_hid.IsOpen() != 1) {
        AppendLog("Please open device first!");
        return;
    }
    UpdateData(true);
    m_transferModel = SelectedModel();
    StartUpdateWorker([this, start] { HidUpdateWorker(start); });
}

void CTestDlg::StartUpdateWorker(std::function<void()> work) {
    {
        std::lock_guard lock(m_resultMutex);
        m_lastTransfer = TransferResult{};
    }
    if (!m_updateWorker.Start(std::move(work))) {
        AppendLog(LINK_BUSY_LINE);  // an update is still running
    }
}

void CTestDlg::NotStarted(Outcome outcome, const std::string& reason) {
    {
        std::lock_guard lock(m_resultMutex);
        m_lastTransfer.outcome = outcome;
        m_lastTransfer.reason = reason;
    }
    PostResult("update", outcome, reason);
}

// The readiness check over HID, then the transfer, which keeps the link.
void CTestDlg::HidUpdateWorker(const HidUpdateStart& start) {
    m_transferLease = m_linkLease.Acquire(LINK_PATIENCE);
    if (!m_transferLease) {
        AppendLog(LINK_BUSY_LINE);
        NotStarted(Outcome::Failed, "another exchange kept the link");
        return;
    }
    if (!CheckHidUpdateReady(start.command)) {
        m_transferLease.Release();
        AppendLog(start.notReadyLine);
        ShowBox(start.notReadyBox, APP_CAPTION);
        NotStarted(Outcome::Refused, "the device is not ready for an update");
        return;
    }
    AppendLog(start.readyLine);
    EnableControl(start.updateButton, false);
    EnableControl(start.selectButton, false);
    (this->*start.thread)();
    m_transferLease.Release();
}

void CTestDlg::SerialUpdateWorker() {
    m_transferLease = m_linkLease.Acquire(LINK_PATIENCE);
    if (!m_transferLease) {
        AppendLog(LINK_BUSY_LINE);
        NotStarted(Outcome::Failed, "another exchange kept the link");
        return;
    }
    const int ready = CheckSerialUpdateReady();
    AppendLog(ready == 1 ? "UPS firmware update completed" : "UPS firmware update fault");
    if (ready == 1) {
        UpsSerialUpdateThread();
    } else {
        NotStarted(Outcome::Refused, "the UPS is not ready for an update");
    }
    m_transferLease.Release();
}

// The answer of this check alone decides: a flag left by an earlier, aborted
// update never does.
bool CTestDlg::CheckHidUpdateReady(const std::string& command) {
    const bool ready = ReadinessCheck::OverHid(m_hid, command);
    m_updating = ready ? 1 : 0;
    return ready;
}

// Sends "ICP\r" at the port's current rate and reads the answer at 9600 baud.
// A failure hands the link back before its box.
int CTestDlg::CheckSerialUpdateReady() {
    const ReadinessCheck::SerialAnswer answer = ReadinessCheck::OverSerial(m_serial, m_comPort);
    if (answer != ReadinessCheck::SerialAnswer::Ready) {
        m_transferLease.Release();
        if (answer == ReadinessCheck::SerialAnswer::NoAnswer) {
            AppendLog("Can't communicate with UPS, please check the RS232 cable connection.");
        }
        AppendLog("UPS no ready for firmware update");
        ShowBox("Firmware update check ready error", "ERROR");
        return 0;
    }
    AppendLog("UPS ready for firmware update");
    EnableControl(ctl::IDC_UPS_UPDATE, false);
    EnableControl(ctl::IDC_UPS_SELECT_FILE, false);
    return 1;
}

void CTestDlg::OnCancelUpdate() { m_cancelUpdate = 1; }

void CTestDlg::AbortTransfer() { m_abortTransfer.Request(); }

void CTestDlg::OnUpdateProtectSection() {
    UpdateData(true);
    if (m_protectSection == 1) {
        ShowBox("BE CAREFUL! This function will damage the unit if your update process has terminated", APP_CAPTION);
    }
}

int CTestDlg::LoadUpdateImage(const std::string& fileName, [[maybe_unused]] int target) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        return -1;
    }
    std::vector<unsigned char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || image.empty() || image.size() > static_cast<std::size_t>(INT32_MAX)) {
        return -1;
    }
    // Each transfer walks the image from its start; a link mode without a
    // transfer has nothing to walk.
    if (m_linkMode != LINK_HID && m_linkMode != LINK_SERIAL) {
        return -1;
    }
    m_updateImage = std::move(image);
    return static_cast<int>(m_updateImage.size());
}
