// UPS firmware over HID: two acknowledged 8-byte frames per 16-byte record.
#include "protocol/HidFrames.h"
#include "dialog/TransferPanel.h"

namespace {

// One image record: size, two address bytes (high first), data length, then 16 data bytes.
constexpr int RECORD_SIZE = 20;
constexpr unsigned char CR = 0x0D;

// The "TR" family keeps a split protected range at the top of the address space.
bool TrFamilySends(unsigned hi, unsigned lo) {
    // Held back are 0xFA00 to 0xFBBF and 0xFC00 to 0xFDFF; the 64 bytes from 0xFBC0 to 0xFBFF lie
    // between them and are sent.
    return hi < 0xFA || hi >= 0xFE || (hi == 0xFB && lo >= 0xC0);
}

}  // namespace

void CTestDlg::UpsHidUpdateThread() {
    const TransferPanel& panel = transfer_panels::UpsHid();
    m_cancelUpdate = 0;  // a cancel pressed after an earlier transfer ended is not for this one
    if (!BeginTransfer(panel, TARGET_UPS, m_upsImageLength)) {
        ReleaseLink();
        return;
    }
    bool failed = false;
    while (m_updateDone < m_upsImageLength) {
        if (TakeCancel() || RecordMissing(m_upsHidRow, RECORD_SIZE, m_upsImageLength)) {
            failed = true;
            break;
        }
        ProgressStep(panel, RECORD_SIZE, m_upsImageLength);
        const unsigned hi = m_updateImage[m_upsHidRow + 1];
        const unsigned lo = m_updateImage[m_upsHidRow + 2];
        const bool protect = m_protectSection != 0;
        if (SelectedModel().find("TR") != std::string::npos) {
            // A nonzero m_protectSection sends the held-back rows too. A skipped record must still
            // move the row offset on, or the next pass would look at the same record again.
            if (!TrFamilySends(hi, lo) && !protect) {
                m_upsHidRow += RECORD_SIZE;
                AppendLog("Skip a row data block");
                continue;
            }
            if (!SendUpsHidRecord(m_upsHidRow)) {
                failed = true;
                break;
            }
        } else {
            // Outside the TR family the first record at 0xFB00 or above ends the loop instead of
            // being passed over, so nothing after it is sent, whatever its address. This counts as
            // success: failed stays false and the end frame still goes out.
            if (hi >= 0xFB && !protect) {
                m_upsHidRow += RECORD_SIZE;
                AppendLog("Skip row data block");
                ShowPercent(panel, 100);
                break;
            }
            if (!SendUpsHidRecord(m_upsHidRow)) {
                failed = true;
                break;
            }
            AppendLog("Send a row data block");
        }
        m_upsHidRow += RECORD_SIZE;
    }
    if (!failed) {
        const bool sent = m_hid.WriteReport(hid_frames::EndFrame(0x10).data(), 16) == 1;
        AppendLog(sent ? "Send EOF Command OK" : "Send EOF Command ERROR!");
    }
    EndTransfer(panel, !failed, "UPS firmware update successful!", "Firmware Update Successful",
                "UPS firmware update failure!", "Firmware Update Failure");
    ReleaseLink();
}

// Sends the 16 data bytes as two frames, each of which must be answered with CR before the next
// step. A record at 0x1230 goes out as bytes 0 to 7 for 0x1230 and bytes 8 to 15 for 0x1238.
bool CTestDlg::SendUpsHidRecord(std::size_t record) {
    const unsigned address = m_updateImage[record + 1] * 256U + m_updateImage[record + 2];
    const unsigned char* data = &m_updateImage[record + 4];
    for (int half = 0; half < 2; ++half) {
        // Asked before each half, so an abort can leave a record with only its first 8 bytes sent.
        if (TransferAborted()) {
            return false;
        }
        const int reply = ExchangeHidFrame(hid_frames::DataFrame(address + 8U * half, data + 8 * half));
        // A negative result is no reply byte at all, so it is kept apart from a wrong reply, which
        // gets a log line below.
        if (reply < 0) {
            return false;
        }
        if (reply != CR) {
            AppendLog(half == 0 ? "Send the UPS firmware data Err" : "Send the UPS firmware data error");
            return false;
        }
        AppendLog("Send the UPS firmware data OK");
    }
    return true;
}
