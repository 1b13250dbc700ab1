// The automatic command cycle and its test log UPSlog.txt.
#include <algorithm>
#include <cstring>

#include "dialog/AppText.h"
#include "dialog/CTestDlg.h"
#include "dialog/ControlIds.h"

namespace {

constexpr std::chrono::milliseconds PAUSE_BEFORE_PRESET{300};
constexpr int SERIAL_REPLY_CAPACITY = 128;
constexpr int SERIAL_REPLY_TIMEOUT_SECONDS = 2;
constexpr const char* TEST_LOG_NAME = "UPSlog.txt";

std::string SlotText(const CommandSlot& slot) {
    return std::string(slot.text.data(), strnlen(slot.text.data(), slot.text.size()));
}

std::string UpToFirstCr(const std::string& text) { return text.substr(0, text.find('\r')); }

}  // namespace

void CTestDlg::OnBeginAutoSend() {
    if (m_linkMode == LINK_HID && m_hid.IsOpen() != 1) {
        AppendLog("Please open device first!");
        return;
    }
    if (m_linkMode != LINK_HID && m_linkMode != LINK_SERIAL) {
        AppendLog("Please open device first!");
        return;
    }
    if (m_cycleRunning.exchange(true)) {
        AppendLog("The auto send command thread is already running");
        return;
    }
    PrepareAutoSend();
    m_autoSendStop = false;
    if (m_autoSendThread.joinable()) {
        m_autoSendThread.join();  // the previous cycle has finished
    }
    m_autoSendThread = std::thread(&CTestDlg::AutoSendThread, this, m_linkMode);
}

void CTestDlg::PrepareAutoSend() {
    UpdateData(true);
    AppendLog("Begin Auto Send UPS command");
    const int* checks[PRESET_COUNT] = {&m_chkQ1, &m_chkLf, &m_chkBl, &m_chkV, &m_chkV2, &m_chkV3, &m_chkBtun,
                                       &m_chkSi, &m_chkBrr, &m_chkUas, &m_chkCf, &m_chkCf2, &m_chkFwv};
    for (int i = 0; i < PRESET_COUNT; ++i) {
        m_presets[static_cast<std::size_t>(i)].enable = *checks[i] == 1 ? 1 : 0;
    }
}

void CTestDlg::OnStopAutoSend() {
    AppendLog("Stop auto send UPS command");
    m_autoSendStop = true;
    WakePauses();
    m_view.EnableControl(ctl::IDC_UPS_SELECT_FILE, true);
    m_view.EnableControl(ctl::IDC_USB_SELECT_FILE, true);
}

// HidAutoSendThread and SerialAutoSendThread in one: they differ only in how
// one command is exchanged.
void CTestDlg::AutoSendThread(LinkMode link) {
    using namespace ctl;
    AppendLog(LOG_SEPARATOR);
    for (auto [id, enable] : {std::pair{IDC_BEGIN_AUTO_SEND, false}, {IDC_STOP_AUTO_SEND, true},
                              {IDC_CLOSE_DEVICE, false}, {IDC_UPS_SELECT_FILE, false},
                              {IDC_USB_SELECT_FILE, false}, {IDC_UPS_UPDATE, false}, {IDC_USB_UPDATE, false}}) {
        m_view.EnableControl(id, enable);
    }
    AppendLog("Send UPS command in auto thread");
    m_logFile.Create(TEST_LOG_NAME);
    m_logFile.WriteBeginLine(m_clock());

    const bool anySelected = std::any_of(m_presets.begin(), m_presets.end(),
                                         [](const CommandSlot& slot) { return slot.enable == 1; });
    for (std::size_t i = 0; !m_autoSendStop; i = (i + 1) % m_presets.size()) {
        if (!anySelected) {
            // Nothing to send: wait for the stop instead of spinning through the table.
            PauseUnless(std::chrono::hours(1), m_autoSendStop);
            continue;
        }
        const CommandSlot& slot = m_presets[i];
        if (slot.enable != 1) {
            continue;
        }
        // A stop pressed now still lets this exchange happen; closing does not.
        if (!PauseUnless(PAUSE_BEFORE_PRESET, m_closing)) {
            break;
        }
        AppendLog(UpToFirstCr(SlotText(slot)));
        m_linkFree.acquire();
        if (link == LINK_HID) {
            ExchangeHidPreset(slot);
        } else {
            ExchangeSerialPreset(slot);
        }
        ReleaseLink();
    }

    AppendLog("The auto send command thread Eixt!");
    m_logFile.WriteFinishLine(m_clock());
    m_logFile.Close();
    for (auto [id, enable] : {std::pair{IDC_BEGIN_AUTO_SEND, true}, {IDC_STOP_AUTO_SEND, false},
                              {IDC_UPS_UPDATE, false}, {IDC_CLOSE_DEVICE, true}}) {
        m_view.EnableControl(id, enable);
    }
    AppendLog(LOG_SEPARATOR);
    m_cycleRunning = false;
}

void CTestDlg::ExchangeHidPreset(const CommandSlot& slot) {
    const std::string text = SlotText(slot);
    if (m_hid.WriteReport(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) == 0) {
        AppendLog("Write report error");
        return;
    }
    m_logFile.Write(text);
    m_reply.assign(ReplyBufferSize(), 0);
    m_hid.ReadReport(std::span(m_reply.data(), m_reply.size() - 1));
    const std::string answer(reinterpret_cast<const char*>(m_reply.data()));
    AppendLog(answer);
    m_logFile.Write(answer);
}

void CTestDlg::ExchangeSerialPreset(const CommandSlot& slot) {
    const std::string text = SlotText(slot);
    m_serial.Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    m_logFile.Write(text);
    unsigned char answer[SERIAL_REPLY_CAPACITY + 1] = {};
    if (m_serial.ReadLine(answer, SERIAL_REPLY_CAPACITY, SERIAL_REPLY_TIMEOUT_SECONDS) == 1) {
        m_serialReply = reinterpret_cast<const char*>(answer);
        AppendLog(m_serialReply);
        m_logFile.Write(m_serialReply);
    } else {
        AppendLog("Write Report Error");
    }
}
