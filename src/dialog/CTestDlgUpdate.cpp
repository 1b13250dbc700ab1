// Firmware update control: readiness checks, cancel, the protect-section
// option and loading the prepared image.
#include <cstring>
#include <fstream>
#include <iterator>

#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "dialog/ControlIds.h"

namespace {

constexpr int HID_READY_READS = 3;
constexpr int ICP_WRITE_ATTEMPTS = 10;
constexpr int SERIAL_TRANSFER_BAUD = 9600;
constexpr int READY_REPLY_TIMEOUT_SECONDS = 2;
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

void CTestDlg::OnUpsUpdateFirmware() {
    if (m_linkMode == LINK_HID) {
        StartHidUpdate({"DFU\r", "UPS ready for firmware update", ctl::IDC_UPS_UPDATE, ctl::IDC_UPS_SELECT_FILE,
                        &CTestDlg::UpsHidUpdateThread, "UPS no ready for firmware update",
                        "Firmware update check ready error"});
    } else if (m_linkMode == LINK_SERIAL) {
        if (!AcquireLink(LINK_PATIENCE)) {
            AppendLog(LINK_BUSY_LINE);
            return;
        }
        AppendLog(CheckSerialUpdateReady() == 1 ? "UPS firmware update completed" : "UPS firmware update fault");
    } else {
        AppendLog("Please open device first!");
    }
}

void CTestDlg::OnCardUpdateFirmware() {
    StartHidUpdate({"UDFU\r", "USB ready for firmware update", ctl::IDC_USB_UPDATE, ctl::IDC_USB_SELECT_FILE,
                    &CTestDlg::CardUpdateThread, "USB no ready for firmware update",
                    "USB Firmware update check ready error"});
}

// The readiness check over HID, then the transfer thread, which takes over
// the link.
void CTestDlg::StartHidUpdate(const HidUpdateStart& start) {
    if (m_hid.IsOpen() != 1) {
        AppendLog("Please open device first!");
        return;
    }
    if (!AcquireLink(LINK_PATIENCE)) {
        AppendLog(LINK_BUSY_LINE);
        return;
    }
    if (!CheckHidUpdateReady(start.command)) {
        ReleaseLink();
        AppendLog(start.notReadyLine);
        m_view.MessageBox(start.notReadyBox, APP_CAPTION);
        return;
    }
    AppendLog(start.readyLine);
    m_view.EnableControl(start.updateButton, false);
    m_view.EnableControl(start.selectButton, false);
    UpdateData(true);
    StartUpdateThread(m_updateThread, start.thread);
}

// The device is ready when one of three replies holds "FLH". The answer of
// this check alone decides: a flag left by an earlier, aborted update never does.
bool CTestDlg::CheckHidUpdateReady(const std::string& command) {
    bool ready = false;
    if (m_hid.WriteReport(reinterpret_cast<const unsigned char*>(command.data()),
                          static_cast<int>(command.size())) == 1) {
        for (int attempt = 0; attempt < HID_READY_READS && !ready; ++attempt) {
            m_reply.assign(ReplyBufferSize(), 0);
            m_hid.ReadReport(std::span(m_reply.data(), m_reply.size() - 1));
            ready = std::strstr(reinterpret_cast<const char*>(m_reply.data()), "FLH") != nullptr;
        }
    }
    m_updating = ready ? 1 : 0;
    return ready;
}

// Sends "ICP\r" at the port's current rate and reads the answer at 9600 baud.
// Holds the link lease on success; the transfer thread releases it.
int CTestDlg::CheckSerialUpdateReady() {
    static const unsigned char ICP[] = {'I', 'C', 'P', '\r'};
    for (int attempt = 0; attempt < ICP_WRITE_ATTEMPTS; ++attempt) {
        if (m_serial.Write(ICP, 4) == 4) {
            m_serial.Close();
            m_serial.Open(m_comPort, SERIAL_TRANSFER_BAUD);
            break;
        }
    }
    unsigned char reply[32] = {};
    if (m_serial.ReadExact(reply, 3, READY_REPLY_TIMEOUT_SECONDS) == 0) {
        ReleaseLink();
        AppendLog("Can't communicate with UPS, please check the RS232 cable connection.");
        AppendLog("UPS no ready for firmware update");
        m_view.MessageBox("Firmware update check ready error", "ERROR");
        return 0;
    }
    if (std::memcmp(reply, "FLH", 3) != 0) {
        ReleaseLink();
        AppendLog("UPS no ready for firmware update");
        m_view.MessageBox("Firmware update check ready error", "ERROR");
        return 0;
    }
    AppendLog("UPS ready for firmware update");
    m_view.EnableControl(ctl::IDC_UPS_UPDATE, false);
    m_view.EnableControl(ctl::IDC_UPS_SELECT_FILE, false);
    StartUpdateThread(m_serialUpdateThread, &CTestDlg::UpsSerialUpdateThread);
    UpdateData(true);
    return 1;
}

void CTestDlg::StartUpdateThread(std::thread& slot, void (CTestDlg::*routine)()) {
    if (slot.joinable()) {
        slot.join();  // an earlier transfer released the link, so it is ending
    }
    m_abortTransfer = m_closing.load();
    slot = std::thread(routine, this);
}

void CTestDlg::OnCancelUpdate() { m_cancelUpdate = 1; }

void CTestDlg::AbortTransfer() { m_abortTransfer = true; }

void CTestDlg::OnUpdateProtectSection() {
    UpdateData(true);
    if (m_protectSection == 1) {
        m_view.MessageBox("BE CAREFUL! This function will damage the unit if your update process has terminated",
                          APP_CAPTION);
    }
}

int CTestDlg::LoadUpdateImage(const std::string& fileName, int target) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        return -1;
    }
    std::vector<unsigned char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || image.empty() || image.size() > static_cast<std::size_t>(INT32_MAX)) {
        return -1;
    }
    m_updateImage = std::move(image);
    if (m_linkMode == LINK_HID && target == TARGET_CARD) {
        m_cardRow = 0;
    } else if (m_linkMode == LINK_HID) {
        m_upsHidRow = 0;
    } else if (m_linkMode == LINK_SERIAL) {
        m_upsSerialRow = 0;
    } else {
        return -1;
    }
    return static_cast<int>(m_updateImage.size());
}
