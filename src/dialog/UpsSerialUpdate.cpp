// UPS firmware over RS232 at 9600 baud: one 132-byte frame per record, which
// the UPS echoes back; the port returns to 2400 baud afterwards.
#include <array>

#include "dialog/TransferPanel.h"

namespace {

// Size of a record in the image and of the frame on the wire: 4 header bytes and DATA_SIZE data
// bytes.
constexpr int RECORD_SIZE = 132;
constexpr int DATA_SIZE = 128;
constexpr int ECHO_TIMEOUT_SECONDS = 8;
constexpr int CONSOLE_BAUD = 2400;

// The echo is compared as a string: up to and including the first zero byte
// of the data sent, or all of it when it holds none.
bool EchoMatches(const unsigned char* sent, const unsigned char* echo) {
    for (int i = 0; i < DATA_SIZE; ++i) {
        if (sent[i] != echo[i]) {
            return false;
        }
        // Tested after the comparison, so the zero byte itself must be echoed too. Sent 41 00 22
        // matches an echo of 41 00 FF, but not one of 41 01 22.
        if (sent[i] == 0) {
            return true;
        }
    }
    return true;
}

}  // namespace

void CTestDlg::UpsSerialUpdateThread() {
    const TransferPanel& panel = transfer_panels::UpsSerial();
    m_cancelUpdate = 0;
    if (!BeginTransfer(panel, TARGET_UPS, m_upsImageLength)) {
        ReleaseLink();
        return;
    }
    bool failed = false;
    while (m_updateDone < m_upsImageLength) {
        if (TakeCancel() || RecordMissing(m_upsSerialRow, RECORD_SIZE, m_upsImageLength)) {
            failed = true;
            break;
        }
        ProgressStep(panel, RECORD_SIZE, m_upsImageLength);
        // Only the high address byte decides: a row at 0xFA80 is sent and one at 0xFB00 is
        // skipped. The loop goes on after a skip, so later rows below 0xFB00 are still sent.
        if (m_updateImage[m_upsSerialRow + 1] >= 0xFB && m_protectSection == 0) {
            m_upsSerialRow += RECORD_SIZE;
            AppendLog("Skip a row data block");
            continue;
        }
        if (!SendUpsSerialRecord(m_upsSerialRow)) {
            failed = true;
            break;
        }
        m_upsSerialRow += RECORD_SIZE;
    }
    if (!failed) {
        // Laid out like a data frame: total size 7, address 0, data length 3, then the data.
        static const unsigned char END_FRAME[] = {0x07, 0x00, 0x00, 0x03, 'E', 'O', 'F'};
        AppendLog(m_serial.Write(END_FRAME, 7) != 0 ? "Send EOF Command OK" : "Send EOF Command ERROR!");
    } else {
        // Only the failure path changes the baud rate before EndTransfer; after a success the port
        // stays as it is until the end frame has been written.
        m_serial.Close();
        m_serial.Open(m_comPort, CONSOLE_BAUD);
    }
    EndTransfer(panel, !failed, "UPS firmware update successful!", "Firmware Update Successful",
                "UPS firmware update failure!", "Firmware Update Failure");
    m_serial.Close();
    m_serial.Open(m_comPort, CONSOLE_BAUD);
    // The link is given up last, once the port has been reopened at the console rate.
    ReleaseLink();
}

bool CTestDlg::SendUpsSerialRecord(std::size_t record) {
    if (TransferAborted()) {
        return false;
    }
    // 0x84 is the frame size of 132 and 0x80 the data length of 128; only the address is taken
    // from the record's header.
    std::array<unsigned char, RECORD_SIZE> frame{0x84, m_updateImage[record + 1], m_updateImage[record + 2], 0x80};
    const unsigned char* data = &m_updateImage[record + 4];
    std::copy(data, data + DATA_SIZE, frame.begin() + 4);
    m_serial.Write(frame.data(), RECORD_SIZE);
    std::array<unsigned char, DATA_SIZE> echo{};
    // Just the 128 data bytes are read back, without the 4 header bytes, so the echo lines up with
    // data from index 0. A result of 0 fails the record before anything is compared.
    if (m_serial.ReadExact(echo.data(), DATA_SIZE, ECHO_TIMEOUT_SECONDS) == 0) {
        AppendLog("Read report error");
        return false;
    }
    if (!EchoMatches(data, echo.data())) {
        AppendLog("Send the UPS firmware data Err");
        return false;
    }
    AppendLog("Send the UPS firmware data OK");
    AppendLog("Send a row data block");
    return true;
}
