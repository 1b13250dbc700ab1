// Typed UPS commands over HID or RS232.
#include <algorithm>
#include <cstring>
#include <thread>

#include "dialog/CTestDlg.h"

namespace {

constexpr std::size_t HID_CHUNK_SIZE = 32;
constexpr std::chrono::milliseconds PAUSE_BEFORE_SENDING{200};
constexpr std::chrono::milliseconds PAUSE_AFTER_FULL_CHUNK{100};
// How long a typed command waits for an exchange that another thread has on the link.
constexpr std::chrono::milliseconds LINK_PATIENCE{3000};
constexpr int SERIAL_REPLY_CAPACITY = 128;
constexpr int SERIAL_REPLY_TIMEOUT_SECONDS = 2;
constexpr const char* LINK_BUSY_LINE = "The link is busy, the command was not sent";

}  // namespace

void CTestDlg::OnSendCommand() {
    if (m_linkMode == LINK_HID) {
        SendCommandHid();
    } else if (m_linkMode == LINK_SERIAL) {
        SendCommandSerial();
    } else {
        AppendLog("Please open device first!");
    }
}

// Takes the edit box's command, logs it, and leases the link for its
// exchange; false (with a log line) when another exchange keeps the link.
bool CTestDlg::TakeTypedCommand(std::string& bytes) {
    UpdateData(true);
    AppendLog("Send UPS command");
    AppendLog(m_command);
    bytes = m_addCr != 0 ? m_command + '\r' : m_command;
    if (!AcquireLink(LINK_PATIENCE)) {
        AppendLog(LINK_BUSY_LINE);
        return false;
    }
    return true;
}

void CTestDlg::SendCommandHid() {
    if (m_hid.IsOpen() != 1) {
        AppendLog("Please open device first!");
        return;
    }
    std::string bytes;
    if (!TakeTypedCommand(bytes)) {
        return;
    }
    std::this_thread::sleep_for(PAUSE_BEFORE_SENDING);
    for (std::size_t start = 0; start < bytes.size(); start += HID_CHUNK_SIZE) {
        unsigned char chunk[HID_CHUNK_SIZE] = {};
        const std::size_t length = std::min(HID_CHUNK_SIZE, bytes.size() - start);
        std::memcpy(chunk, bytes.data() + start, length);
        if (m_hid.WriteReport(chunk, static_cast<int>(HID_CHUNK_SIZE)) == 0) {
            AppendLog("Write report error");
            ReleaseLink();
            return;
        }
        if (length == HID_CHUNK_SIZE) {
            std::this_thread::sleep_for(PAUSE_AFTER_FULL_CHUNK);
        }
    }
    if (m_receiveThread.joinable()) {
        m_receiveThread.join();  // it released the link, so it is ending
    }
    m_receiveThread = std::thread(&CTestDlg::HidReceiveThread, this);
}

// Gathers one reply line over as many input reports as it takes; holds the
// link lease that SendCommandHid acquired and releases it when done.
void CTestDlg::HidReceiveThread() {
    std::string reply;
    std::vector<unsigned char> report(ReplyBufferSize(), 0);
    for (;;) {
        std::fill(report.begin(), report.end(), 0);
        if (m_closing || m_hid.ReadReport(std::span(report.data(), report.size() - 1)) == 0) {
            AppendLog("Receive report error!");
            break;
        }
        reply += reinterpret_cast<const char*>(report.data());
        if (std::find(report.begin(), report.end(), '\r') != report.end()) {
            AppendLog(reply);
            break;
        }
    }
    ReleaseLink();
}

std::size_t CTestDlg::ReplyBufferSize() const {
    constexpr std::size_t SMALLEST_REPLY_BUFFER = 9;
    return std::max<std::size_t>(SMALLEST_REPLY_BUFFER, static_cast<std::size_t>(m_hid.InputReportByteLength()));
}

int CTestDlg::SendCommandSerial() {
    std::string bytes;
    if (!TakeTypedCommand(bytes)) {
        return 1;
    }
    m_serial.Write(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    unsigned char reply[SERIAL_REPLY_CAPACITY + 1] = {};
    const int complete = m_serial.ReadLine(reply, SERIAL_REPLY_CAPACITY, SERIAL_REPLY_TIMEOUT_SECONDS);
    ReleaseLink();
    AppendLog(complete == 1 ? std::string(reinterpret_cast<const char*>(reply)) : "Write report error");
    return 1;
}

bool CTestDlg::AcquireLink(std::chrono::milliseconds patience) { return m_linkFree.try_acquire_for(patience); }

void CTestDlg::ReleaseLink() { m_linkFree.release(); }

bool CTestDlg::PauseUnless(std::chrono::milliseconds pause, const std::atomic<bool>& stop) {
    std::unique_lock lock(m_pauseMutex);
    return !m_pauseWake.wait_for(lock, pause, [&] { return stop.load() || m_closing.load(); });
}

void CTestDlg::WakePauses() {
    std::lock_guard lock(m_pauseMutex);
    m_pauseWake.notify_all();
}
