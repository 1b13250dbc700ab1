#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FirmwareKind.h"
#include "base/LinkMode.h"
#include "base/StopFlag.h"
#include "base/UnitIdentity.h"
#include "config/DeviceEntry.h"
#include "config/DeviceList.h"
#include "dialog/BatteryTestJob.h"
#include "dialog/BatteryTestResult.h"
#include "dialog/CommandJob.h"
#include "dialog/CycleJob.h"
#include "dialog/DeviceChoice.h"
#include "dialog/DialogForm.h"
#include "dialog/DialogResults.h"
#include "dialog/DetailTrail.h"
#include "dialog/DialogView.h"
#include "dialog/EventLog.h"
#include "dialog/TestLogFile.h"
#include "dialog/UpdateJob.h"
#include "firmware/ModelFamily.h"
#include "link/PortCall.h"
#include "protocol/BatteryTestPlan.h"
#include "protocol/CommandSlot.h"

// What the dialog holds or hands on without looking inside: kept out of this
// header, which every front end and many tests include.
class CHidDevice;
class CSerialPort;
class DeviceSession;
class FirmwareImage;
class LinkTraffic;
class TransferCatalog;
class TransferEngine;
struct AttachedDevice;
struct ClosingReport;
struct FirmwareVersion;
struct ReadinessAnswer;
struct TransferControl;
struct TransferProfile;
struct FileSelection;

// System command ids that reach OnSysCommand.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
inline constexpr unsigned SC_CLOSE = 0xF060;

// The main dialog without its toolkit: it owns all program state, carries
// every handler and thread routine, and reports everything through its event
// log. Handlers and routines are short entry points; the exchanges and
// transfers themselves are the engines of src/protocol/.
//
// Threads: handlers run on the window thread and never wait on a link; every
// exchange runs on a worker, which holds the link's lease for it and never
// waits on the view while it does.
class CTestDlg {
public:
    using PresetCommand = ::PresetCommand;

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
    // Window thread only.
    bool UpdateData(bool saveAndValidate = true);

    void EnableControls(int layout);
    void AppendLog(std::string_view line);

    // The About item and the close box. Returns true when the dialog ends.
    bool OnSysCommand(unsigned id);
    // Esc, the close box and the end of a command-line run all come here:
    // stops and joins every worker, closes the open link and the test log file.
    void CloseDialog();

    // Button handlers (window thread).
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
    // The service view's "Battery Test" (battery-test on the command line):
    // the UPS's own test, followed through Q1 on a worker until it ends, with
    // a verdict; the stop ends it (CT) at once.
    void OnBatteryTest(BatteryTestPlan plan = {});
    void OnStopBatteryTest();
    bool BatteryTestRunning() const { return m_batteryTestJob.Running(); }

    // Which device "Open Device" takes for the selected entry (DeviceSession.h).
    using DeviceChoice = ::DeviceChoice;
    void SetDeviceChoice(DeviceChoice choice);
    // The attached units "Open Device" may take for the selected entry under
    // the choice, in the order it tries them; one per USB device. Window thread.
    std::vector<AttachedDevice> MatchingUnits();
    // Waits until a unit the selected entry matches is attached and may be
    // opened, for at most `patience`; woken by the device folders, never
    // polling. True when one is. Interrupt() ends the wait.
    bool WaitForDevice(std::chrono::milliseconds patience);
    // "/dev/hidraw1 (serial SN-B, USB port 1-2)".
    static std::string UnitText(const AttachedDevice& unit);

    // The check after a UPS firmware update: the unit's firmware version is
    // asked (FWV, else V) before the readiness check and again once the unit
    // answers after the transfer, for at most `restartWait`. A unit that then
    // tells no version fails the update as unanswered; one that does not
    // report `expected` (when given) fails it as refused. The window's tick
    // box "Check Version" asks the same without an expected version.
    static constexpr std::chrono::seconds RESTART_WAIT{30};
    struct VersionCheck {
        bool verify = false;
        std::string expected;
        std::chrono::seconds restartWait = RESTART_WAIT;
    };
    void SetVersionCheck(VersionCheck check) { m_versionCheck = std::move(check); }

    // The operations front ends call with arguments: what the handlers do
    // with the values of the controls, done with these values.
    // "Send Command" with this text.
    void SendCommand(const std::string& text, bool addCr);
    // "Begin Auto Send" with the presets of these captions ticked; nothing:
    // the presets ticked as they are.
    void BeginCycle(const std::optional<std::vector<std::string>>& selection);
    using FirmwareKind = ::FirmwareKind;
    struct UpdateOptions {
        bool acceptBadRecords = false;  // records with a bad checksum or length may go
        bool protectSection = false;    // "Update Protect Section" ticked first
        std::optional<VersionCheck> versionCheck;
    };
    // "Select Firmware File" of the kind's panel, the file chosen; true when
    // tmp.txt and tmp.bin are ready for the open device.
    bool PrepareFirmware(FirmwareKind kind, const std::string& file, bool acceptBadRecords);
    // Prepares the file and, when it is ready, starts "Update Firmware" of
    // the panel; the update runs on a worker (JoinWorkers).
    void Update(FirmwareKind kind, const std::string& file, const UpdateOptions& options);

    // Preparing without a device: the settings an open device of this link
    // (LINK_HID or LINK_SERIAL) and model would give. Nothing: the open device's.
    struct PreparationTarget {
        LinkMode link = LINK_HID;
        std::string model;
    };
    void SetPreparationTarget(std::optional<PreparationTarget> target);

    // Whether a firmware update (its readiness check or its transfer) is running.
    bool UpdateRunning() const { return m_updateJob.Running(); }
    // The transfers that the panels prepare for and their "Update Firmware"
    // buttons start: the built-in ones unless set. The catalog must outlive
    // the dialog. Window thread, while no update runs.
    void SetTransfers(const TransferCatalog& transfers) { m_transfers = &transfers; }

    // The cycle's pace: one round of the selected commands per interval
    // (zero: one round after the other, as the dialog does). Each round ends
    // with a result "cycle round": succeeded when a command got a reply.
    static constexpr const char* CYCLE_ROUND = CYCLE_ROUND_RESULT;
    void SetCycleInterval(std::chrono::milliseconds interval) { m_cycleJob.interval = interval; }
    // The unit the open HID link took (its serial number and USB port);
    // empty fields for a serial link or when they are unknown.
    AttachedDevice OpenedUnit() const;

    // The local time that the test log records; tests set a fixed clock.
    void SetClock(std::function<std::tm()> clock) { m_clock = std::move(clock); }
    // Every byte both links move is told to `traffic` (null: nobody), which
    // must outlive the dialog's use of the links (--record).
    void SetLinkTraffic(LinkTraffic* traffic);
    // Tests watch what the RS232 port does to its device.
    void SetSerialCallHook(PortCallHook hook);

    // Waits until every worker thread has ended.
    void JoinWorkers();
    // Stops a running firmware transfer at its next frame, as a failure, and
    // cuts every wait on the links short.
    void AbortTransfer();
    // Ctrl-C on the command line: the work in progress stops as soon as it
    // can (every wait ends at once); an update ends as a failure.
    void Interrupt();

    // Prepares tmp.txt and tmp.bin from an S19 file for the open device;
    // request 1 is UPS firmware, any other the card's. 1 when the image is
    // ready to be sent.
    int PrepareFirmwareImage(std::string path, int request);

    // The event log: views and front ends subscribe to it.
    EventLog& Events() { return m_events; }

    // Results as data, for front ends and tests.
    ReplyResult LastReply() const;
    PreparationResult LastPreparation() const;
    TransferResult LastTransfer() const;
    CycleResult LastCycle() const;
    BatteryTestResult LastBatteryTest() const;

    // Read access for front ends and tests.
    LinkMode LinkModeValue() const;
    // The hidraw node or serial device the open link uses; empty when none is open.
    std::string OpenDevicePath() const;
    const std::vector<DeviceEntry>& Devices() const { return m_devices; }
    const std::string& CommandText() const { return m_form.m_command; }
    int AddCr() const { return m_form.m_addCr; }

    // The thirteen preset commands, in slot order.
    static const std::array<PresetCommand, PRESET_COUNT>& Presets() { return DialogForm::Presets(); }

    // The unit the open link reaches; nothing while none is open (window thread).
    std::optional<UnitIdentity> OpenUnit() const { return m_openUnit; }
    // The window's watch over the units: from now on each open names its
    // unit in a detail, and an open unit that goes away (a hang-up, its node
    // removed) is told to the view (DialogView::DeviceLost), which then
    // calls OnDeviceLost on the window thread.
    void WatchUnits();
    // Closed: the window is in the closed state, a detail says why. Later:
    // work under way (a cycle, a command, an update) ends first, a cycle is
    // asked to stop; ask again once it has. NotLost: the unit is there (it
    // was closed meanwhile, or reopened after a restart).
    enum class LossHandling { NotLost, Closed, Later };
    LossHandling OnDeviceLost(const std::string& reason);

    static constexpr int COMMAND_MAX_CHARS = DialogForm::COMMAND_MAX_CHARS;

private:
    void LoadDeviceList();
    void StopWorkers();
    void OpenHidDevice(const DeviceEntry& entry);
    void OpenSerialDevice(const DeviceEntry& entry);
    const DeviceEntry* SelectedEntry();
    std::vector<AttachedDevice> MatchingUnits(const DeviceEntry& entry);
    // After an open that took the first of several matching units: which, and the others.
    void DetailOtherUnits(const std::vector<AttachedDevice>& units, const std::string& opened);
    void FillPresets();

    // Reports.
    void EnableControl(int id, bool enable);
    // A modal box: posted to the log, then shown; returns once dismissed.
    // Never called while the link is leased. A reason, when given, is shown
    // under the text.
    void ShowBox(const std::string& text, const std::string& caption, const std::string& reason = {});
    // The unit that just opened: named in a detail and in the open's result.
    void UnitOpened(UnitIdentity unit);
    void PostResult(const std::string& operation, Outcome outcome, std::string reason = {});
    // One command exchange: what came back, and what a Q1 reply says.
    void PostExchange(const std::string& command, bool answered, const std::string& reply);

    // Console.
    int SendCommandSerial();
    void TypedCommandThread(LinkMode link, const std::string& bytes);
    void HidReceiveThread();
    void SetCommandPending(bool pending);
    void PrepareAutoSend();
    void RunCycle(LinkMode link);
    void HidAutoSendThread();
    void SerialAutoSendThread();
    bool PauseBeforePreset();
    void WaitForStop();
    void EndRound(const CycleResult& round);
    // False when the cycle is to stop instead.
    bool WaitForNextRound(std::chrono::steady_clock::time_point roundStart);

    // Battery test.
    void BatteryTestThread(LinkMode link, BatteryTestPlan plan);

    // Firmware file selection.
    // With a path, the file dialog is not shown.
    void SelectFirmwareFile(const FileSelection& selection, std::optional<std::string> path);
    ModelFamily SelectedFamily();
    // Logs why the preparation stops and keeps it as its reason; 0.
    int FailPreparation(const std::string& line);
    std::size_t TellPreparation(const PreparationResult& result, std::size_t from);

    // Firmware update.
    const TransferCatalog& Transfers() const;
    // What the panel's "Update Firmware" does: the transfer it starts for
    // the open link, or "Please open device first!".
    void StartUpdateFrom(int updateButton);
    void StartUpdate(const TransferProfile& transfer);
    void UpdateWorker(const TransferProfile& transfer);
    bool UpdateAllowed(const TransferProfile& transfer);
    bool RefuseUpdate(const std::string& line, const std::string& detail);
    bool HidReady(const TransferProfile& transfer);
    bool SerialReady(const TransferProfile& transfer);
    // An update that ended before its transfer began.
    void NotStarted(Outcome outcome, const std::string& reason);
    ReadinessAnswer CheckHidUpdateReady(const std::string& command);
    ReadinessAnswer CheckSerialUpdateReady(const TransferProfile& transfer);
    // The length of the image read for this update; -1 when there is none.
    int LoadUpdateImage();
    // The routine of the transfer: the three built-in ones by their names,
    // any other the common frame alone.
    void TransferRoutine(const TransferProfile& transfer);
    void UpsHidUpdateThread();
    void CardUpdateThread();
    void UpsSerialUpdateThread();
    // The common frame, then the link as the console uses it again.
    void TransferThread(int& imageLength);
    TransferControl Control();
    // The common frame around an engine's record loop, with the panel and
    // the texts of the engine's profile; false when tmp.bin could not be
    // loaded (nothing was sent).
    bool RunTransfer(TransferEngine& engine, int& imageLength);
    bool BeginTransfer(const TransferProfile& transfer, int& imageLength);
    struct FrameCount {
        std::size_t sent = 0;
        std::size_t toSend = 0;
    };
    void ShowPercent(const TransferProfile& transfer, int percent, FrameCount frames);
    void SetTransferStates(const std::vector<std::pair<int, bool>>& states);
    // How the record loop ended beyond success: cancelled, the details it
    // gave, the frames it sent.
    struct TransferEnd {
        bool cancelled = false;
        std::string details;
        FrameCount frames;
    };
    void EndTransfer(const TransferProfile& transfer, bool succeeded, const ClosingReport& report,
                     const TransferEnd& end);
    // Why a transfer failed, as its box tells it.
    std::string TransferFailureReason(const TransferEnd& end) const;
    // What the firmware file's reader or writer found wrong, with the path.
    std::string ImageProblem() const;
    std::string SelectedModel();

    // The check of the firmware version around a UPS update (on the update
    // worker); after the update, with the command that answered before.
    FirmwareVersion QueryVersion(const std::string& only = {});
    void AskVersionBefore();
    // Asks until the unit answers after its restart (and, with an expected
    // version, until it reports that one) or the wait is over.
    OperationResult CheckVersionAfter();
    // A HID unit that left the bus while it restarts: waits for it to come
    // back (the same serial number or USB port) and opens it again.
    void ReattachHid(std::chrono::steady_clock::time_point deadline);

    DialogView& m_view;
    EventLog m_events;
    EventLog::Subscription m_viewSubscription;
    // The details behind the reasons that failure boxes carry.
    DetailTrail m_detailTrail;
    EventLog::Subscription m_trailSubscription;
    std::optional<UnitIdentity> m_openUnit;
    bool m_watchingUnits = false;

    // The links and the unit they reached; m_hid and m_serial are its links.
    std::unique_ptr<DeviceSession> m_session;
    CHidDevice& m_hid;
    CSerialPort& m_serial;

    // The controls' values and states.
    DialogForm m_form;

    std::string m_serialReply;
    // The bytes of the typed command that SendCommandSerial sends.
    std::string m_serialCommand;
    std::atomic<bool> m_autoSendStop{true};
    std::array<CommandSlot, PRESET_COUNT> m_presets{};
    std::vector<DeviceEntry> m_devices;
    // The image the last preparation built.
    std::unique_ptr<FirmwareImage> m_image;
    std::vector<unsigned char> m_updateImage;
    int m_upsImageLength = 0;
    int m_cardImageLength = 0;
    std::string m_percentText;
    std::atomic<int> m_updating{0};
    std::atomic<int> m_cancelUpdate{0};
    TestLogFile m_logFile;

    // What the last preparation came to, without its steps (window thread).
    PreparationResult m_preparation;
    // Whether bad records may go without asking; nothing: ask.
    std::optional<bool> m_acceptBadRecords;
    std::optional<PreparationTarget> m_preparationTarget;
    // Null: the built-in transfers.
    const TransferCatalog* m_transfers = nullptr;
    VersionCheck m_versionCheck;
    // What the last preparation wrote to tmp.bin, by length and CRC-32, so
    // that an update sends nothing else (window thread).
    struct PreparedImage {
        std::size_t bytes;
        std::uint32_t crc32;
    };
    std::optional<PreparedImage> m_preparedImage;

    // What front ends read of the last preparation.
    mutable std::mutex m_resultMutex;
    PreparationResult m_lastPreparation;

    StopFlag m_closing;        // the dialog is going away
    StopFlag m_abortTransfer;  // closing or Ctrl-C: a transfer stops at its next frame
    std::function<std::tm()> m_clock;

    // Declared last: joined first when the dialog goes away.
    CommandJob m_commandJob;
    CycleJob m_cycleJob;
    UpdateJob m_updateJob;
    BatteryTestJob m_batteryTestJob;
};
