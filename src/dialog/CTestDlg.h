#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/DeviceList.h"
#include "protocol/CommandSlot.h"
#include "dialog/TestLogFile.h"
#include "firmware/FirmwareImage.h"
#include "link/CHidDevice.h"
#include "link/CSerialPort.h"
#include "dialog/DialogView.h"
#include "base/LinkMode.h"

struct TransferPanel;
struct FileSelection;
struct HidUpdateStart;

// System command ids that reach OnSysCommand.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
inline constexpr unsigned SC_CLOSE = 0xF060;

// The main dialog without its toolkit: it owns all program state, carries
// every handler and starts the worker threads. It reaches its window only
// through a DialogView.
class CTestDlg {
public:
    explicit CTestDlg(DialogView& view);
    virtual ~CTestDlg();
    CTestDlg(const CTestDlg&) = delete;
    CTestDlg& operator=(const CTestDlg&) = delete;

    // Start-up: binds the initial values, fills the presets, reads the device
    // list from the current directory and sets the initial state.
    bool OnInitDialog();

    // Control exchange: true loads the controls into the fields (saving
    // direction), false shows the fields in the controls. A command text over
    // 32 characters fails the saving direction and leaves every field as it was.
    bool UpdateData(bool saveAndValidate = true);

    void EnableControls(int layout);
    void AppendLog(std::string_view line);

    // The About item and the close box. Returns true when the dialog ends.
    bool OnSysCommand(unsigned id);
    // Esc, the close box and the end of a command-line run all come here:
    // closes the open link and the test log file.
    void CloseDialog();

    // Button handlers.
    void OnOpenDevice();
    void OnCloseDevice();
    void OnClearLog();
    void OnSendCommand();
    void OnBeginAutoSend();
    void OnStopAutoSend();
    void OnSelectUpsFirmware();
    void OnSelectUsbFirmware();
    void OnUpsUpdateFirmware();
    void OnCardUpdateFirmware();
    void OnCancelUpdate();
    void OnUpdateProtectSection();

    // The local time that the test log records; tests set a fixed clock.
    void SetClock(std::function<std::tm()> clock) { m_clock = std::move(clock); }

    // Waits until every worker thread has ended.
    void JoinWorkers();
    // Stops a running firmware transfer at its next frame, as a failure.
    void AbortTransfer();

    // Prepares tmp.txt and tmp.bin from an S19 file for the open device;
    // request 1 is UPS firmware, any other the card's. 1 when the image is
    // ready to be sent.
    int PrepareFirmwareImage(std::string path, int request);

    // Read access for front ends and tests.
    LinkMode LinkModeValue() const { return m_linkMode; }
    const std::vector<DeviceEntry>& Devices() const { return m_devices; }
    const std::string& CommandText() const { return m_command; }
    int AddCr() const { return m_addCr; }

    static constexpr int COMMAND_MAX_CHARS = 32;

private:
    void LoadDeviceList();
    void StopWorkers();
    void OpenHidDevice(const DeviceEntry& entry);
    void OpenSerialDevice(const DeviceEntry& entry);
    void FillPresets();
    static std::vector<std::pair<int, int CTestDlg::*>> CheckBindings();

    // Console.
    int SendCommandSerial();
    void SendCommandHid();
    bool TakeTypedCommand(std::string& bytes);
    void HidReceiveThread();
    void PrepareAutoSend();
    void AutoSendThread(LinkMode link);
    void ExchangeHidPreset(const CommandSlot& slot);
    void ExchangeSerialPreset(const CommandSlot& slot);
    // Room for one input report's data and a terminating zero.
    std::size_t ReplyBufferSize() const;

    // Firmware file selection.
    void SelectFirmwareFile(const FileSelection& selection);
    int SelectedFamily();

    // Firmware update.
    void StartHidUpdate(const HidUpdateStart& start);
    bool CheckHidUpdateReady(const std::string& command);
    int CheckSerialUpdateReady();
    int LoadUpdateImage(const std::string& fileName, int target);
    void StartUpdateThread(std::thread& slot, void (CTestDlg::*routine)());
    void UpsHidUpdateThread();
    void CardUpdateThread();
    void UpsSerialUpdateThread();
    bool BeginTransfer(const TransferPanel& panel, int target, int& imageLength);
    bool RecordMissing(std::size_t cursor, int recordSize, int imageLength);
    void ProgressStep(const TransferPanel& panel, int recordSize, int imageLength);
    void ShowPercent(const TransferPanel& panel, int percent);
    void SetTransferStates(const std::vector<std::pair<int, bool>>& states);
    void EndTransfer(const TransferPanel& panel, bool succeeded, const std::string& successLine,
                     const std::string& successBox, const std::string& failureLine, const std::string& failureBox);
    bool TransferAborted();
    // "Cancel Update" seen at the top of a record: logged, cleared, true.
    bool TakeCancel();
    bool SendUpsHidRecord(std::size_t record);
    bool SendCardRecord(std::size_t record);
    bool SendUpsSerialRecord(std::size_t record);
    // One 16-byte frame over HID; the first reply byte, or -1 when the write failed.
    int ExchangeHidFrame(const std::array<unsigned char, 16>& frame);
    std::string SelectedModel();

    // Waits for the time given unless stop becomes true or the dialog closes
    // first; false when cut short.
    bool PauseUnless(std::chrono::milliseconds pause, const std::atomic<bool>& stop);
    void WakePauses();
    // The link is leased to one exchange at a time, across threads: a reply
    // reader releases what the window thread acquired.
    bool AcquireLink(std::chrono::milliseconds patience);
    void ReleaseLink();

    DialogView& m_view;

    CHidDevice m_hid;

    // Values of the check boxes and the edit box (control exchange).
    int m_chkQ1 = 1;
    int m_chkBl = 0;
    int m_chkBrr = 0;
    int m_chkBtun = 0;
    int m_chkLf = 0;
    int m_chkV = 0;
    int m_chkV2 = 0;
    int m_chkV3 = 0;
    int m_addCr = 1;
    std::string m_command;
    int m_chkSi = 0;
    std::atomic<int> m_protectSection{0};
    int m_chkUas = 0;
    int m_chkCf = 0;
    int m_chkCf2 = 0;
    int m_chkFwv = 0;

    std::vector<unsigned char> m_reply = std::vector<unsigned char>(9, 0);
    std::string m_serialReply;
    std::thread m_receiveThread;
    std::thread m_autoSendThread;
    std::thread m_updateThread;
    std::thread m_serialUpdateThread;
    std::atomic<bool> m_autoSendStop{true};
    std::atomic<bool> m_cycleRunning{false};
    std::atomic<bool> m_closing{false};
    std::array<CommandSlot, PRESET_COUNT> m_presets{};
    std::vector<DeviceEntry> m_devices;
    LinkMode m_linkMode = LINK_NONE;
    FirmwareImage m_image;
    std::vector<unsigned char> m_updateImage;
    std::size_t m_upsSerialRow = 0;
    std::size_t m_upsHidRow = 0;
    std::size_t m_cardRow = 0;
    int m_upsImageLength = 0;
    int m_cardImageLength = 0;
    int m_updateDone = 0;
    std::string m_percentText;
    std::atomic<int> m_updating{0};
    std::atomic<int> m_cancelUpdate{0};
    std::atomic<bool> m_abortTransfer{false};
    int m_comPort = 0;
    CSerialPort m_serial;
    TestLogFile m_logFile;
    int m_cardLenient = 0;
    int m_cardFirstRow = 0;
    int m_cardJB8 = 0;

    std::binary_semaphore m_linkFree{1};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
    std::function<std::tm()> m_clock;
};
