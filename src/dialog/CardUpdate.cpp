// USB card firmware over HID: four acknowledged 8-byte frames per 32-byte
// record; the answer to the very first frame tells a JB8 from a JB1 CPU.
#include <thread>

#include "protocol/HidFrames.h"
#include "dialog/TransferPanel.h"

namespace {

// Four bytes come before the data, the second and third holding the address with its high byte
// first; 32 data bytes follow.
constexpr int RECORD_SIZE = 36;
constexpr unsigned char CR = 0x0D;
constexpr unsigned LENIENT_FIRST_ADDRESS = 0xDC80;
constexpr std::chrono::milliseconds PAUSE_BEFORE_FIRST_RECORD{50};

}  // namespace

void CTestDlg::CardUpdateThread() {
    const TransferPanel& panel = transfer_panels::Card();
    if (!BeginTransfer(panel, TARGET_CARD, m_cardImageLength)) {
        ReleaseLink();
        return;
    }
    m_cardFirstRow = 1;
    m_cardJB8 = 0;
    // Decided from the first record's address: bytes 0xDC and 0x80 give 0xDC * 256 + 0x80 =
    // 0xDC80. The size check comes first because both bytes are read from the image.
    m_cardLenient = m_updateImage.size() >= 3 &&
                            m_updateImage[1] * 256U + m_updateImage[2] == LENIENT_FIRST_ADDRESS
                        ? 1
                        : 0;
    std::this_thread::sleep_for(PAUSE_BEFORE_FIRST_RECORD);
    bool failed = false;
    while (m_updateDone < m_cardImageLength) {
        if (RecordMissing(m_cardRow, RECORD_SIZE, m_cardImageLength)) {
            failed = true;
            break;
        }
        ProgressStep(panel, RECORD_SIZE, m_cardImageLength);
        const unsigned hi = m_updateImage[m_cardRow + 1];
        // Records for addresses 0x0000 to 0x00FF and from 0xF800 up are stepped over without being
        // sent; their progress step has already been made.
        if (hi == 0x00 || hi >= 0xF8) {
            m_cardRow += RECORD_SIZE;
            AppendLog("Skip a USB row data block");
        } else if (SendCardRecord(m_cardRow)) {
            AppendLog("Send a USB row data block(32bytes)");
            m_cardRow += RECORD_SIZE;
        } else {
            failed = true;
            break;
        }
        // Both flags hold for the first record only, whether it was sent or skipped.
        m_cardLenient = 0;
        m_cardFirstRow = 0;
    }
    if (!failed) {
        const bool sent = m_hid.WriteReport(hid_frames::EndFrame(0x07).data(), 16) == 1;
        AppendLog(sent ? "Send EOF Command OK" : "Send EOF Command ERROR!");
    }
    const char* cpu = m_cardJB8 == 1 ? "JB8" : "JB1";
    EndTransfer(panel, !failed, std::string("USB firmware update for ") + cpu + " CPU successful!",
                std::string("USB Firmware Update For ") + cpu + " CPU Successful", "USB firmware update failure!",
                "USB Firmware Update Failure");
    ReleaseLink();
}

bool CTestDlg::SendCardRecord(std::size_t record) {
    const unsigned address = m_updateImage[record + 1] * 256U + m_updateImage[record + 2];
    const unsigned char* data = &m_updateImage[record + 4];
    for (int k = 0; k < 4; ++k) {
        if (TransferAborted()) {
            return false;
        }
        // A record at 0xDC80 goes out as frames for 0xDC80, 0xDC88, 0xDC90 and 0xDC98, each with
        // its own reply.
        const int reply = ExchangeHidFrame(hid_frames::DataFrame(address + 8U * k, data + 8 * k));
        if (reply < 0) {
            return false;
        }
        // A CR to a later frame says nothing about the CPU, so the test needs both the first frame
        // and the first record.
        if (k == 0 && reply == CR && m_cardFirstRow == 1) {
            m_cardJB8 = 1;
        }
        // In a lenient first record a reply other than CR is accepted; a negative result has
        // already ended the record above.
        if (reply != CR && m_cardLenient != 1) {
            AppendLog(k == 0 ? "Send the USB firmware data Err" : "Send the USB firmware data error");
            return false;
        }
        AppendLog("Send the USB firmware data OK");
    }
    return true;
}
