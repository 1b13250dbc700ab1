// What the three firmware transfers share: loading tmp.bin, progress, the
// control states of start and end, and the closing report.
#include <cstdio>

#include "dialog/AppText.h"
#include "dialog/TransferPanel.h"

namespace {

constexpr const char* UPDATE_IMAGE_NAME = "tmp.bin";

}  // namespace

// Loads the image and sets the start states; false (after the load error
// line) when there is nothing to send.
bool CTestDlg::BeginTransfer(const TransferPanel& panel, int target, int& imageLength) {
    AppendLog(LOG_SEPARATOR);
    const bool card = target == TARGET_CARD;
    imageLength = LoadUpdateImage(UPDATE_IMAGE_NAME, target);
    if (imageLength == -1) {
        AppendLog(card ? "Map USB bin file Error" : "Map bin file Error");
        return false;
    }
    AppendLog(card ? "Map USB bin file OK" : "Map bin file OK");
    m_updateDone = 0;
    ShowPercent(panel, 0);
    SetTransferStates(panel.startStates);
    return true;
}

// A record cut short by the end of the image is never sent: the transfers
// step through the image in fixed strides and would read past it.
bool CTestDlg::RecordMissing(std::size_t cursor, int recordSize, int imageLength) {
    const std::size_t remaining = static_cast<std::size_t>(imageLength) - cursor;
    if (remaining >= static_cast<std::size_t>(recordSize)) {
        return false;
    }
    AppendLog("The image ends with a partial record of " + std::to_string(remaining) + " bytes; it was not sent");
    return true;
}

void CTestDlg::ProgressStep(const TransferPanel& panel, int recordSize, int imageLength) {
    m_updateDone += recordSize;
    ShowPercent(panel, static_cast<int>(static_cast<long long>(m_updateDone) * 100 / imageLength));
}

void CTestDlg::ShowPercent(const TransferPanel& panel, int percent) {
    char text[32];
    std::snprintf(text, sizeof text, "%d %%", percent);
    m_percentText = text;
    m_view.SetControlText(panel.percentField, m_percentText);
    m_view.SetProgress(panel.progressBar, percent);
}

void CTestDlg::SetTransferStates(const std::vector<std::pair<int, bool>>& states) {
    for (const auto& [id, enable] : states) {
        m_view.EnableControl(id, enable);
    }
}

// The closing report after the end frame (if any) went out, then the end states.
void CTestDlg::EndTransfer(const TransferPanel& panel, bool succeeded, const std::string& successLine,
                           const std::string& successBox, const std::string& failureLine,
                           const std::string& failureBox) {
    AppendLog("Update finished " + m_percentText + "!");
    AppendLog(succeeded ? successLine : failureLine);
    m_view.MessageBox(succeeded ? successBox : failureBox, APP_CAPTION);
    m_view.SetControlText(panel.percentField, "");
    m_view.SetProgress(panel.progressBar, 0);
    SetTransferStates(panel.endStates);
    m_updating = 0;
    AppendLog(LOG_SEPARATOR);
}

bool CTestDlg::TakeCancel() {
    if (m_cancelUpdate != 1) {
        return false;
    }
    AppendLog("***User cancel firmware update!!!");
    m_cancelUpdate = 0;
    return true;
}

// Closing the window (or Ctrl-C on the command line) stops any transfer,
// the card's included, at its next frame.
bool CTestDlg::TransferAborted() {
    if (!m_abortTransfer) {
        return false;
    }
    AppendLog("The update was stopped before its end");
    return true;
}

int CTestDlg::ExchangeHidFrame(const std::array<unsigned char, 16>& frame) {
    if (m_hid.WriteReport(frame.data(), static_cast<int>(frame.size())) == 0) {
        AppendLog("Write report error");
        return -1;
    }
    m_reply.assign(ReplyBufferSize(), 0);
    m_hid.ReadReport(std::span(m_reply.data(), m_reply.size() - 1));
    const int first = m_reply[0];
    std::fill(m_reply.begin(), m_reply.end(), 0);
    return first;
}

std::string CTestDlg::SelectedModel() {
    const int selected = m_view.SelectedDevice();
    if (selected < 0 || selected >= static_cast<int>(m_devices.size())) {
        return {};
    }
    return m_devices[static_cast<std::size_t>(selected)].model;
}
